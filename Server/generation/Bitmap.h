#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace server {

// An 8-bit picture with three channels in blue, green, red order, rows packed without padding.
// Plain data so that callers need no imaging library to hold or pass pictures around.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}

    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    [[nodiscard]] std::size_t pixelCount() const { return static_cast<std::size_t>(width) * height; }
    bool operator==(const Bitmap&) const = default;
};

} // namespace server
