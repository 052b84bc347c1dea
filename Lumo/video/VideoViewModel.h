#pragma once

#include "Lumo/video/VideoModel.h"

#include <vector>

namespace lumo {

// The video tab's sections: the prompt card, then the "Discover" examples. Fixed once made.
class VideoViewModel {
  public:
    static constexpr double promptHeight = 222;
    static constexpr double discoverHeight = 418;

    VideoViewModel();

    std::vector<VideoModel> videoSectionArray;
};

} // namespace lumo
