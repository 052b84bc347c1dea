/*
 * Turns, crops and scales RGB bitmaps on the CPU, writing changed pixels into a new bitmap and
 * leaving the shared source untouched. Two helpers compute the geometry and answer an empty box
 * when nothing can be drawn: croppedImage tests for it, aspectFitSquare rules it out beforehand.
 * Cropping works on stored pixels, whereas aspectFitSquare first goes through uprightImage.
 */
#include "Kit/Services/ImageProcessingSoftware.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

std::optional<Image> ImageProcessingSoftware::uprightImage(const Image& image) {
    if (!image.hasBitmap()) return std::nullopt;
    if (image.orientation == ImageOrientation::up) return image;
    const Bitmap& in = *image.bitmap;
    const int w = in.width;
    const int h = in.height;
    const bool swap = swapsWidthAndHeight(image.orientation);
    Bitmap out = Bitmap::black(swap ? h : w, swap ? w : h);
    // Goes over the target and looks up each pixel's source, so no target pixel is missed. For
    // `right` and a stored 3 × 2 bitmap the target is 2 × 3, and its top-left pixel comes from
    // source (0, 1), the bottom-left: a clockwise quarter turn.
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (image.orientation) {
            case ImageOrientation::up:
                break;
            case ImageOrientation::upMirrored:
                sx = w - 1 - x;
                break;
            case ImageOrientation::down:
                sx = w - 1 - x, sy = h - 1 - y;
                break;
            case ImageOrientation::downMirrored:
                sy = h - 1 - y;
                break;
            case ImageOrientation::leftMirrored:
                sx = y, sy = x;
                break;
            case ImageOrientation::right:
                sx = y, sy = h - 1 - x;
                break;
            case ImageOrientation::rightMirrored:
                sx = w - 1 - y, sy = h - 1 - x;
                break;
            case ImageOrientation::left:
                sx = w - 1 - y, sy = x;
                break;
            }
            std::memcpy(out.pixel(x, y), in.pixel(sx, sy), Bitmap::channels);
        }
    }
    return Image(std::move(out));
}

ImageProcessingSoftware::PixelBox ImageProcessingSoftware::clippedPixelBox(const ImageRect& rect, int width,
                                                                           int height) {
    // NaN would pass through the clamps and comparisons below, and converting it to int is
    // undefined.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
        return {};
    // A rectangle with a negative size covers the same area as its mirrored form.
    double x0 = std::min(rect.x, rect.x + rect.width), x1 = std::max(rect.x, rect.x + rect.width);
    double y0 = std::min(rect.y, rect.y + rect.height), y1 = std::max(rect.y, rect.y + rect.height);
    // Rounds outwards to keep partly covered pixels: x 1.2 and width 2.5 span 1.2 to 3.7, giving x
    // 1 and width 3. Clamping before the conversion keeps huge values within int range.
    x0 = std::clamp(std::floor(x0), 0.0, double(width));
    y0 = std::clamp(std::floor(y0), 0.0, double(height));
    x1 = std::clamp(std::ceil(x1), 0.0, double(width));
    y1 = std::clamp(std::ceil(y1), 0.0, double(height));
    if (x1 <= x0 || y1 <= y0) return {};
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

std::optional<Image> ImageProcessingSoftware::croppedImage(const Image& image, const ImageRect& rect) {
    if (!image.hasBitmap()) return std::nullopt;
    const Bitmap& in = *image.bitmap;
    PixelBox box = clippedPixelBox(rect, in.width, in.height);
    if (box.width == 0 || box.height == 0) return std::nullopt;
    Bitmap out = Bitmap::black(box.width, box.height);
    for (int y = 0; y < box.height; ++y)
        std::memcpy(out.pixel(0, y), in.pixel(box.x, box.y + y), out.stride());
    // The crop is still in stored order, so it needs the source's orientation to be seen the same
    // way up.
    return Image(std::move(out), image.orientation);
}

ImageProcessingSoftware::PixelBox ImageProcessingSoftware::aspectFitBox(int width, int height, int side) {
    if (width <= 0 || height <= 0 || side <= 0) return {};
    // The smaller ratio makes both sides fit: 400 × 300 into 100 gives 0.25, so 100 × 75 at (0,
    // 12), with the odd spare row below.
    const double scale = std::min(double(side) / width, double(side) / height);
    // A thin picture could round to nothing (1000 × 1 into 100 gives height 0.1); keeping one
    // pixel also keeps aspectFitSquare from dividing by zero.
    const int w = std::clamp(int(std::lround(width * scale)), 1, side);
    const int h = std::clamp(int(std::lround(height * scale)), 1, side);
    return {(side - w) / 2, (side - h) / 2, w, h};
}

std::optional<Image> ImageProcessingSoftware::aspectFitSquare(const Image& image, int side) {
    auto upright = uprightImage(image);
    if (!upright || side <= 0) return std::nullopt;
    const Bitmap& in = *upright->bitmap;
    PixelBox box = aspectFitBox(in.width, in.height, side);
    Bitmap out = Bitmap::black(side, side);
    const double sx = double(in.width) / box.width;
    const double sy = double(in.height) / box.height;
    // Averages the source pixels under each target pixel (nearest pixel when enlarging).
    for (int y = 0; y < box.height; ++y) {
        // Target row y averages source rows y0 up to, not including, y1. For 5 rows into 2, sy is
        // 2.5: row 0 takes rows 0 to 2 and row 1 takes rows 2 to 4. The limit on y0 keeps the
        // clamp's bounds in order, and y0 + 1 ensures at least one row.
        const int y0 = std::min(int(y * sy), in.height - 1);
        const int y1 = std::clamp(int(std::ceil((y + 1) * sy)), y0 + 1, in.height);
        for (int x = 0; x < box.width; ++x) {
            const int x0 = std::min(int(x * sx), in.width - 1);
            const int x1 = std::clamp(int(std::ceil((x + 1) * sx)), x0 + 1, in.width);
            unsigned sum[Bitmap::channels] = {};
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < Bitmap::channels; ++c)
                        sum[c] += in.pixel(xx, yy)[c];
            // Adding half the count before dividing rounds to nearest: a sum of 7 over 4 pixels
            // gives (7 + 2) / 4 = 2.
            const unsigned count = unsigned((y1 - y0) * (x1 - x0));
            std::uint8_t* target = out.pixel(box.x + x, box.y + y);
            for (int c = 0; c < Bitmap::channels; ++c)
                target[c] = std::uint8_t((sum[c] + count / 2) / count);
        }
    }
    return Image(std::move(out));
}

} // namespace kit
