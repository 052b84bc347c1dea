#include "Server/generation/Upscaler.h"

#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"

#include <opencv2/imgproc.hpp>

namespace server {

Bitmap Upscaler::upscale(const Bitmap& source, int scale) {
    using Kind = GenerationError::Kind;
    if (!isSupportedScale(scale)) throw GenerationError(Kind::badInput, "scale must be 2, 4 or 8");
    if (source.empty()) throw GenerationError(Kind::badInput, "nothing to upscale");
    std::size_t w = std::size_t(source.width) * scale, h = std::size_t(source.height) * scale;
    if (w * h > maxOutputPixels || w > std::size_t(maxOutputSide) || h > std::size_t(maxOutputSide))
        throw GenerationError(Kind::tooLarge, "the result would be " + std::to_string(w) + " x " + std::to_string(h) +
                                                  " pixels, more than the 8192 x 8192 allowed");
    cv::Mat src = asMat(source), blurred, sharpened;
    cv::GaussianBlur(src, blurred, cv::Size(), 1.0);
    cv::addWeighted(src, 1.35, blurred, -0.35, 0, sharpened);
    Bitmap out{int(w), int(h)};
    cv::Mat dst = asMat(out);
    cv::resize(sharpened, dst, dst.size(), 0, 0, cv::INTER_LANCZOS4);
    return out;
}

} // namespace server
