#pragma once

#include "Kit/Services/Bitmap.h"
#include "Kit/Services/ImageOrientation.h"

#include <memory>

namespace kit {

// A picture as the application holds it: shared, immutable pixels and the orientation in which
// they are to be seen. A picture may come without a bitmap (a failed render); code that needs
// pixels checks `bitmap` first.
struct Image {
    std::shared_ptr<const Bitmap> bitmap;
    ImageOrientation orientation = ImageOrientation::up;

    Image() = default;
    explicit Image(Bitmap pixels, ImageOrientation orientation = ImageOrientation::up)
        : bitmap(std::make_shared<const Bitmap>(std::move(pixels))), orientation(orientation) {}

    [[nodiscard]] bool hasBitmap() const { return bitmap && !bitmap->empty(); }
    // Size as seen, after the orientation is applied.
    [[nodiscard]] int width() const {
        if (!bitmap) return 0;
        return swapsWidthAndHeight(orientation) ? bitmap->height : bitmap->width;
    }
    [[nodiscard]] int height() const {
        if (!bitmap) return 0;
        return swapsWidthAndHeight(orientation) ? bitmap->width : bitmap->height;
    }
};

} // namespace kit
