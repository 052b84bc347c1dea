#pragma once

#include <vector>

namespace lumo {

// The aspect-ratio choice of a picture request: a 512 × 512 square, a 768 × 1024 portrait or a
// 1024 × 768 landscape.
enum class RatioMeasure { first, second, third };

[[nodiscard]] inline int ratioWidth(RatioMeasure ratio) {
    return 512 + 256 * static_cast<int>(ratio);
}

[[nodiscard]] inline int ratioHeight(RatioMeasure ratio) {
    switch (ratio) {
    case RatioMeasure::first:
        return 512;
    case RatioMeasure::second:
        return 1024;
    case RatioMeasure::third:
        return 768;
    }
    return 512;
}

} // namespace lumo
