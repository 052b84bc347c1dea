#pragma once

#include "Kit/Services/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Decodes photo files (JPEG, PNG, WebP) into RGB bitmaps with the orientation their EXIF data
// states. Safe with untrusted files: the format is recognised from the first bytes, never from a
// name, and the size stated in the header is checked against a cap before any pixel is decoded;
// a file that ends early fails instead of giving a half-grey picture.
class ImageDecoder {
  public:
    // Pictures above this many pixels are refused (a 48-megapixel phone photo passes with room).
    static constexpr std::uint64_t maximumPixelCount = 100'000'000;

    enum class Format { jpeg, png, webp };

    struct Header {
        Format format = Format::jpeg;
        int width = 0;
        int height = 0;
        kit::ImageOrientation orientation = kit::ImageOrientation::up;
    };

    struct Options {
        // None: full size. Else the result's longer side is at most this; JPEGs are decoded at
        // the coarsest DCT scale (in eighths) that still keeps the longer side at or above it, then reduced.
        std::optional<int> maximumLongSide;
    };

    struct Result {
        std::optional<kit::Image> image;
        std::string error; // why there is no image
    };

    // Reads the format, size and orientation from the first bytes; none when the data is not a
    // picture of a known format or its header is damaged.
    [[nodiscard]] static std::optional<Header> readHeader(std::span<const std::uint8_t> data);
    [[nodiscard]] static Result decode(std::span<const std::uint8_t> data, const Options& options = {});
    // The EXIF orientation value (1 to 8) in a TIFF block as found after "Exif\0\0"; 1 when absent.
    [[nodiscard]] static int exifOrientation(std::span<const std::uint8_t> tiff);
};

} // namespace platform
