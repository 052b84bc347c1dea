#pragma once

#include "Kit/Services/Image.h"
#include "Kit/Services/ImageRect.h"

#include <optional>

namespace kit {

// The pixel operations of ImageProcessing in plain C++: the reference the platform's fast
// implementation is checked against, and what the test doubles draw with. Slow on big pictures.
class ImageProcessingSoftware {
  public:
    [[nodiscard]] static std::optional<Image> uprightImage(const Image& image);
    [[nodiscard]] static std::optional<Image> croppedImage(const Image& image, const ImageRect& rect);
    [[nodiscard]] static std::optional<Image> aspectFitSquare(const Image& image, int side);

    // The crop rectangle after the platform's rules: widened to whole pixels, clipped to the
    // bitmap. Width or height 0 when nothing is left.
    struct PixelBox {
        int x = 0, y = 0, width = 0, height = 0;
    };
    [[nodiscard]] static PixelBox clippedPixelBox(const ImageRect& rect, int width, int height);
    // Where the picture lands inside the square: scaled size and top-left offset.
    [[nodiscard]] static PixelBox aspectFitBox(int width, int height, int side);
};

} // namespace kit
