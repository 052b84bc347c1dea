#pragma once

#include "Server/generation/Bitmap.h"

#include <cstddef>
#include <string>

namespace server {

// Enlarges a picture two, four or eight times: a light unsharp mask on the source (sharpening
// before enlarging costs a sixty-fourth of sharpening after, at ×8), then separable Lanczos-3
// resampling in fixed point. With an integer factor the filter has only `scale` phases, so the
// weights are computed once per phase.
class Upscaler {
  public:
    // 8192 × 8192: a 1024 × 1024 picture at ×8, the largest the app asks for.
    static constexpr std::size_t maxOutputPixels = std::size_t(8192) * 8192;
    static constexpr int maxOutputSide = 16384;

    [[nodiscard]] static bool isSupportedScale(int scale) { return scale == 2 || scale == 4 || scale == 8; }
    // Throws GenerationError: badInput for another scale, tooLarge past the caps above.
    [[nodiscard]] static Bitmap upscale(const Bitmap& source, int scale);
    // The same picture straight into a JPEG: rows are resampled in strips on a second thread while
    // the first encodes, so the full-size bitmap (200 MB at ×8) never exists.
    [[nodiscard]] static std::string upscaleToJpeg(const Bitmap& source, int scale, int quality = 92);
};

} // namespace server
