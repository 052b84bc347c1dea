#pragma once

#include <optional>

namespace kit {

// How a stored bitmap must be turned to be seen upright, as cameras record it (EXIF tag 0x0112).
// `left` and `right` swap width and height when drawn.
enum class ImageOrientation { up, down, left, right, upMirrored, downMirrored, leftMirrored, rightMirrored };

// EXIF orientation values 1 to 8; anything else means the tag is unusable and the picture is
// taken as it is stored.
[[nodiscard]] inline ImageOrientation imageOrientationFromExif(int value) {
    switch (value) {
    case 2:
        return ImageOrientation::upMirrored;
    case 3:
        return ImageOrientation::down;
    case 4:
        return ImageOrientation::downMirrored;
    case 5:
        return ImageOrientation::leftMirrored;
    case 6:
        return ImageOrientation::right;
    case 7:
        return ImageOrientation::rightMirrored;
    case 8:
        return ImageOrientation::left;
    default:
        return ImageOrientation::up;
    }
}

[[nodiscard]] inline bool swapsWidthAndHeight(ImageOrientation orientation) {
    return orientation == ImageOrientation::left || orientation == ImageOrientation::right ||
           orientation == ImageOrientation::leftMirrored || orientation == ImageOrientation::rightMirrored;
}

} // namespace kit
