#pragma once

#include <string>

namespace lumo {

// What the local media store keeps; each kind has its own folder and file extension.
enum class MediaKind { video, photo };

[[nodiscard]] inline std::string folderName(MediaKind kind) {
    return kind == MediaKind::video ? "userVideos" : "PromptPhoto";
}

[[nodiscard]] inline std::string fileExtension(MediaKind kind) {
    return kind == MediaKind::video ? ".mp4" : ".jpg";
}

} // namespace lumo
