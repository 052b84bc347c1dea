#pragma once

#include "Lumo/video/VideoCellType.h"
#include "Lumo/video/VideoDiscover.h"

#include <optional>
#include <vector>

namespace lumo {

// One section of the video tab's list; every row of it is `height` points high.
struct VideoModel {
    VideoCellType sectionType = VideoCellType::videoPrompt;
    int rowsInSection = 0;
    std::optional<std::vector<VideoDiscover>> discoverPrompt;
    double height = 0;
};

} // namespace lumo
