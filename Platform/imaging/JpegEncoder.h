#pragma once

#include "Kit/Services/Bitmap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Baseline JPEG (JFIF, 4:2:0, libjpeg's standard tables scaled to `quality`, 0 to 100) of an RGB
// bitmap, written by libjpeg straight from the RGB rows. None when the bitmap has no pixels or
// the encoder fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeJpeg(const kit::Bitmap& bitmap, int quality);

} // namespace platform
