#pragma once

#include "Lumo/video/VideoStatus.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// One video creation as read from its document.
struct VideoPack {
    std::string videoId;
    std::string prompt;
    std::string date; // "modelDate": "yyyy-MM-dd HH:mm:ss +0000"
    std::string videoUrl;
    VideoStatus status = VideoStatus::unknown;
    std::optional<std::int64_t> isDeleted;

    // A video is the same video whatever its state: only the id counts.
    friend bool operator==(const VideoPack& a, const VideoPack& b) { return a.videoId == b.videoId; }
};

} // namespace lumo
