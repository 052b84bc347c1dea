/*
 * Builds the video tab's two sections; the second takes its row count from the same catalogue list
 * it carries, so the two agree.
 */
#include "Lumo/video/VideoViewModel.h"

#include "Lumo/art/ContentCatalogue.h"

namespace lumo {

VideoViewModel::VideoViewModel() {
    const auto& examples = catalogue::videoDiscoverList();
    videoSectionArray = {
        VideoModel{VideoCellType::videoPrompt, 1, std::nullopt, promptHeight},
        VideoModel{VideoCellType::videoDiscover, static_cast<int>(examples.size()), examples, discoverHeight},
    };
}

} // namespace lumo
