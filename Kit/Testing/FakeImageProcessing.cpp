#include "Kit/Testing/FakeImageProcessing.h"

#include "Kit/Services/ImageProcessingSoftware.h"

#include <cstring>

namespace kit {

namespace {
constexpr char magic[] = "FAKEJPEG";
// Leaves out the terminating zero, so the marker takes 8 bytes.
constexpr std::size_t magicLength = sizeof(magic) - 1;

// Writes the highest byte first, whatever the machine's byte order: 640 becomes 0, 0, 2, 128.
// getInt() reads the same order back as 2 * 256 + 128.
void putInt(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}
std::uint32_t getInt(const std::uint8_t* in) {
    return std::uint32_t(in[0]) << 24 | std::uint32_t(in[1]) << 16 | std::uint32_t(in[2]) << 8 | in[3];
}
} // namespace

std::optional<Image> FakeImageProcessing::uprightImage(const Image& image) {
    if (failUpright) return std::nullopt;
    return ImageProcessingSoftware::uprightImage(image);
}

std::optional<Image> FakeImageProcessing::croppedImage(const Image& image, const ImageRect& rect) {
    // Recorded before the failure check, so a test sees the rectangle of a failed crop too.
    lastCropRect = rect;
    if (failCrop) return std::nullopt;
    return ImageProcessingSoftware::croppedImage(image, rect);
}

std::optional<Image> FakeImageProcessing::aspectFitSquare(const Image& image, int side) {
    ++squareCalls;
    if (failSquare) return std::nullopt;
    if (!drawPixels) {
        // The quick path still refuses a picture without a bitmap and a side of zero or less.
        if (!image.hasBitmap() || side <= 0) return std::nullopt;
        return Image(Bitmap::black(side, side));
    }
    return ImageProcessingSoftware::aspectFitSquare(image, side);
}

std::optional<std::vector<std::uint8_t>> FakeImageProcessing::jpegData(const Image& image, double quality) {
    ++jpegCalls;
    lastJpegQuality = quality;
    if (failJpeg || !image.hasBitmap()) return std::nullopt;
    // Turned upright first, so the stored width and height describe the picture as it is seen.
    auto upright = ImageProcessingSoftware::uprightImage(image);
    const Bitmap& bitmap = *upright->bitmap;
    std::vector<std::uint8_t> out(magic, magic + magicLength);
    putInt(out, std::uint32_t(bitmap.width));
    putInt(out, std::uint32_t(bitmap.height));
    if (drawPixels) out.insert(out.end(), bitmap.rgb.data(), bitmap.rgb.data() + bitmap.rgb.size());
    return out;
}

std::optional<Image> FakeImageProcessing::decodeFakeJpeg(const std::vector<std::uint8_t>& data) {
    // The shortest valid data is 16 bytes: 8 of marker and two 4-byte sizes. Checking the length
    // first keeps memcmp and getInt() inside the buffer.
    if (data.size() < magicLength + 8 || std::memcmp(data.data(), magic, magicLength) != 0)
        return std::nullopt;
    const int width = int(getInt(data.data() + magicLength));
    const int height = int(getInt(data.data() + magicLength + 4));
    Bitmap bitmap = Bitmap::black(width, height);
    if (data.size() == magicLength + 8) return Image(std::move(bitmap)); // made without pixels
    // The pixel bytes must match the size in the header exactly, or memcpy would run past one of
    // the buffers. A 4 by 3 picture with 36 pixel bytes needs 52 in all.
    if (data.size() != magicLength + 8 + bitmap.rgb.size()) return std::nullopt;
    std::memcpy(bitmap.rgb.data(), data.data() + magicLength + 8, bitmap.rgb.size());
    return Image(std::move(bitmap));
}

} // namespace kit
