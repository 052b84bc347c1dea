#pragma once

namespace kit {

// A rectangle in pixel units with its origin at the top left of a bitmap. Fractional and
// out-of-bounds values are allowed; whoever crops clips them to the bitmap.
struct ImageRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const ImageRect&, const ImageRect&) = default;
};

} // namespace kit
