#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

// Decoded pixels: 8-bit RGB, three bytes per pixel, rows packed without padding.
struct Bitmap {
    static constexpr int channels = 3;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // A black picture of that size.
    [[nodiscard]] static Bitmap black(int width, int height) {
        Bitmap bitmap;
        bitmap.width = width > 0 ? width : 0;
        bitmap.height = height > 0 ? height : 0;
        bitmap.rgb.assign(std::size_t(bitmap.width) * std::size_t(bitmap.height) * channels, 0);
        return bitmap;
    }

    // No pixels, or a pixel buffer that does not match the size.
    [[nodiscard]] bool empty() const {
        return width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * std::size_t(height) * channels;
    }
    [[nodiscard]] std::size_t stride() const { return std::size_t(width) * channels; }
    [[nodiscard]] std::uint8_t* pixel(int x, int y) { return rgb.data() + y * stride() + x * channels; }
    [[nodiscard]] const std::uint8_t* pixel(int x, int y) const {
        return rgb.data() + y * stride() + x * channels;
    }

    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

} // namespace kit
