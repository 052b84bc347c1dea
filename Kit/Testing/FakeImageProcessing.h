#pragma once

#include "Kit/Services/ImageProcessing.h"

#include <string>

namespace kit {

// Draws with the plain C++ reference operations; "JPEG" data is a short header with the size
// and the raw pixels, so tests can read back what would have been uploaded. Each operation can
// be made to fail.
class FakeImageProcessing : public ImageProcessing {
  public:
    std::optional<Image> uprightImage(const Image& image) override;
    std::optional<Image> croppedImage(const Image& image, const ImageRect& rect) override;
    std::optional<Image> aspectFitSquare(const Image& image, int side) override;
    std::optional<std::vector<std::uint8_t>> jpegData(const Image& image, double quality) override;

    // Reads back the picture from data made by jpegData; none for other data.
    [[nodiscard]] static std::optional<Image> decodeFakeJpeg(const std::vector<std::uint8_t>& data);

    // Off: squares come out black at the right size without drawing, and "JPEG" data holds the
    // size alone, which keeps runs over many photos fast in sanitised debug builds.
    bool drawPixels = true;

    bool failUpright = false;
    bool failCrop = false;
    bool failSquare = false;
    bool failJpeg = false;

    int squareCalls = 0;
    int jpegCalls = 0;
    double lastJpegQuality = -1;
    std::optional<ImageRect> lastCropRect;
};

} // namespace kit
