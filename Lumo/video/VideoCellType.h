#pragma once

namespace lumo {

// The sections of the video tab, in order.
enum class VideoCellType { videoPrompt, videoDiscover };

} // namespace lumo
