#pragma once

#include "Kit/UI/ImageView.h"

#include <string>

namespace lumo {

// Pictures of the headshot studio that come from the backend (catalogue samples, result photos):
// they fade in over a second, with the template picture "placeholder" until they arrive.
struct RemotePicture {
    static constexpr const char* placeholderName = "placeholder";
    static constexpr double fadeDuration = 1.0;

    // Whether the text is an address a loader can ask for: a scheme, "://", something after it,
    // and no blanks or control characters.
    [[nodiscard]] static bool isLoadableAddress(const std::string& address);
    // Shows `address` in `view`; an address that cannot be loaded leaves the placeholder.
    static void show(kit::ImageView& view, const std::string& address);
};

} // namespace lumo
