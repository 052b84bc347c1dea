#pragma once

#include "Server/generation/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

enum class ImageFormat { unknown, jpeg, png, webp };

struct ImageHeader {
    ImageFormat format = ImageFormat::unknown;
    int width = 0;
    int height = 0;
};

// Decoding of pictures that come from outside (uploads, addresses to upscale) and encoding of
// what the renderer makes. A decoder allocates width × height × channels before it looks at the
// pixel data, so a small file that claims a huge size is refused from its header alone, and a
// JPEG cut short (which the decoder would fill with grey without an error) is refused too.
class ImageCodec {
  public:
    // 16.7 million pixels: four times the largest picture the app uploads or upscales.
    static constexpr std::size_t defaultMaxPixels = 4096 * 4096;
    // Added to every JPEG we encode, so the file itself says what made it.
    static constexpr std::string_view renderComment = "Lumo offline render (OpenCV, not AI)";

    // The format shown by the first bytes; unknown for anything but JPEG, PNG and WebP.
    [[nodiscard]] static ImageFormat sniff(std::string_view bytes);
    // Size from the header without decoding; nullopt when the header is missing or malformed.
    [[nodiscard]] static std::optional<ImageHeader> readHeader(std::string_view bytes);
    // Throws GenerationError: badInput for an unknown format, a broken or truncated file;
    // tooLarge when the header's pixel count is above `maxPixels`.
    [[nodiscard]] static Bitmap decode(std::string_view bytes, std::size_t maxPixels = defaultMaxPixels);

    // Baseline JPEG with our comment segment; `quality` 1 to 100.
    [[nodiscard]] static std::string encodeJpeg(const Bitmap& bitmap, int quality = 92,
                                                std::string_view comment = renderComment);
    [[nodiscard]] static std::string encodePng(const Bitmap& bitmap);
    // The text of the first comment segment of a JPEG, empty when there is none.
    [[nodiscard]] static std::string jpegComment(std::string_view bytes);
};

} // namespace server
