#pragma once

#include <string>

namespace lumo {

// The "body" of an upscale reply: the address of the enlarged picture.
struct Upscale {
    std::string resultImage;

    friend bool operator==(const Upscale&, const Upscale&) = default;
};

} // namespace lumo
