#pragma once

#include <optional>

namespace kit {

// How a picture is requested from the photo library.
struct PhotoLibraryRequestOptions {
    // None: the largest size the library has. Else the picture comes reduced so that its longer
    // side is at most this many pixels (never enlarged); the aspect ratio is kept.
    std::optional<int> maximumLongSide;
    // Allows fetching originals kept on a network store; the folder library has none.
    bool networkAccessAllowed = true;
};

} // namespace kit
