#pragma once

#include "Kit/Services/Image.h"
#include "Kit/Services/ImageRect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

// The bitmap drawing and JPEG encoding the phone's graphics toolkit gives. Each operation answers
// none where the platform would give no picture or no data.
class ImageProcessing {
  public:
    virtual ~ImageProcessing() = default;

    // The picture redrawn so that its pixels stand upright (orientation `up`). A picture that is
    // already up comes back unchanged; one without a bitmap gives none. Called from several
    // threads at once.
    [[nodiscard]] virtual std::optional<Image> uprightImage(const Image& image) = 0;
    // The part of the bitmap inside `rect`, clipped to the bitmap; none when nothing is left.
    [[nodiscard]] virtual std::optional<Image> croppedImage(const Image& image, const ImageRect& rect) = 0;
    // A side × side picture: black, with the picture scaled to fit entirely and centred.
    [[nodiscard]] virtual std::optional<Image> aspectFitSquare(const Image& image, int side) = 0;
    // JPEG bytes at `quality` from 0 to 1 (1 is the highest).
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> jpegData(const Image& image,
                                                                            double quality) = 0;

    // The process-wide implementation: the program installs the real one, tests a double.
    [[nodiscard]] static std::shared_ptr<ImageProcessing> shared();
    static void setShared(std::shared_ptr<ImageProcessing> processing);
};

} // namespace kit
