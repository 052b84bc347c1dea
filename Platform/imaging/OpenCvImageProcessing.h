#pragma once

#include "Kit/Services/ImageProcessing.h"

namespace platform {

// The phone's bitmap drawing done with OpenCV: upright redraw by exact pixel moves, area-averaged
// scaling, JPEG through libjpeg. Safe to use from several threads.
class OpenCvImageProcessing : public kit::ImageProcessing {
  public:
    std::optional<kit::Image> uprightImage(const kit::Image& image) override;
    std::optional<kit::Image> croppedImage(const kit::Image& image, const kit::ImageRect& rect) override;
    std::optional<kit::Image> aspectFitSquare(const kit::Image& image, int side) override;
    std::optional<std::vector<std::uint8_t>> jpegData(const kit::Image& image, double quality) override;
};

} // namespace platform
