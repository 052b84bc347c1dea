/*
 * Redraws, crops, fits and encodes images through OpenCV views laid over kit bitmaps, without
 * copying the input first. Results are copied or drawn into new bitmaps, so they do not share
 * pixels with those views. Fitting and JPEG output first go through uprightImage, while cropping
 * works on the stored pixels and passes the orientation on.
 */
#include "Platform/imaging/OpenCvImageProcessing.h"

#include "Kit/Services/ImageProcessingSoftware.h"
#include "Platform/imaging/JpegEncoder.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A view of the bitmap's pixels; OpenCV only reads through it.
cv::Mat view(const kit::Bitmap& bitmap) {
    return cv::Mat(bitmap.height, bitmap.width, CV_8UC3, const_cast<std::uint8_t*>(bitmap.rgb.data()));
}

// Expects three 8-bit channels. The target already matches in size and type, so copyTo fills the
// bitmap's own memory; it also packs the rows of a cropped view, which are not contiguous.
kit::Bitmap copyOf(const cv::Mat& mat) {
    kit::Bitmap bitmap = kit::Bitmap::black(mat.cols, mat.rows);
    cv::Mat target = view(bitmap);
    mat.copyTo(target);
    return bitmap;
}

} // namespace

std::optional<kit::Image> OpenCvImageProcessing::uprightImage(const kit::Image& image) {
    if (!image.hasBitmap()) return std::nullopt;
    if (image.orientation == kit::ImageOrientation::up) return image;
    const cv::Mat source = view(*image.bitmap);
    cv::Mat result;
    using O = kit::ImageOrientation;
    switch (image.orientation) {
    case O::up:
        result = source;
        break;
    case O::upMirrored:
        cv::flip(source, result, 1);
        break;
    case O::down:
        cv::rotate(source, result, cv::ROTATE_180);
        break;
    case O::downMirrored:
        cv::flip(source, result, 0);
        break;
    case O::leftMirrored:
        // Pixel (x, y) moves to (y, x), so width and height swap.
        cv::transpose(source, result);
        break;
    case O::right:
        cv::rotate(source, result, cv::ROTATE_90_CLOCKWISE);
        break;
    case O::rightMirrored:
        cv::transpose(source, result);
        // Code -1 flips both axes. Rows 1 2 / 3 4 become 1 3 / 2 4 by the transpose, then 4 2 / 3
        // 1.
        cv::flip(result, result, -1);
        break;
    case O::left:
        cv::rotate(source, result, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    }
    return kit::Image(copyOf(result));
}

std::optional<kit::Image> OpenCvImageProcessing::croppedImage(const kit::Image& image,
                                                              const kit::ImageRect& rect) {
    if (!image.hasBitmap()) return std::nullopt;
    const auto box =
        kit::ImageProcessingSoftware::clippedPixelBox(rect, image.bitmap->width, image.bitmap->height);
    if (box.width == 0 || box.height == 0) return std::nullopt;
    return kit::Image(copyOf(view(*image.bitmap)(cv::Rect(box.x, box.y, box.width, box.height))),
                      image.orientation);
}

std::optional<kit::Image> OpenCvImageProcessing::aspectFitSquare(const kit::Image& image, int side) {
    if (!image.hasBitmap() || side <= 0) return std::nullopt;
    // Made upright first, so the box is fitted to the width and height as seen.
    auto upright = uprightImage(image);
    if (!upright) return std::nullopt;
    const kit::Bitmap& source = *upright->bitmap;
    const auto box = kit::ImageProcessingSoftware::aspectFitBox(source.width, source.height, side);
    // Whatever the fitted box leaves uncovered stays black.
    kit::Bitmap square = kit::Bitmap::black(side, side);
    cv::Mat target = view(square)(cv::Rect(box.x, box.y, box.width, box.height));
    const bool shrinking = box.width < source.width;
    cv::resize(view(source), target, target.size(), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
    return kit::Image(std::move(square));
}

std::optional<std::vector<std::uint8_t>> OpenCvImageProcessing::jpegData(const kit::Image& image,
                                                                         double quality) {
    auto upright = uprightImage(image);
    if (!upright) return std::nullopt;
    // The quality is a fraction: 0.8 becomes 80. Rounding matters, as 0.29 * 100 falls just below
    // 29 and would be cut to 28; encodeJpeg clamps values outside 0 to 100.
    return encodeJpeg(*upright->bitmap, int(std::lround(quality * 100)));
}

} // namespace platform
