#pragma once

#include "Server/generation/Bitmap.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace server {

// Enlarges a picture two, four or eight times. The learned enlarger (SuperResolution, the models in
// "upscaler" under the application's resources) does it when its model loads and the picture is
// within maxNetworkPixels; otherwise resampling does, and the log says why.
//
// Resampling: a light unsharp mask on the source (sharpening before enlarging costs a sixty-fourth of
// sharpening after, at ×8), then separable Lanczos-3 in fixed point. With an integer factor the
// filter has only `scale` phases, so the weights are computed once per phase.
class Upscaler {
  public:
    // 8192 × 8192: a 1024 × 1024 picture at ×8, the largest the app asks for.
    static constexpr std::size_t maxOutputPixels = std::size_t(8192) * 8192;
    static constexpr int maxOutputSide = 16384;
    // The network's work grows with the source: a 1024 × 1024 picture at ×4 (or ×8, which runs the
    // ×4 network) takes ten to twenty seconds on two idle cores, well inside the app's two minutes
    // even on a busy machine. Anything larger is resampled.
    static constexpr std::size_t maxNetworkPixels = std::size_t(1024) * 1024;

    struct Options {
        // Where the models are (x2/ and x4/, each with model.json); empty: the application's own.
        std::filesystem::path modelFolder;
        // Fraction done (0 to 1) while the network works, on the calling thread.
        std::function<void(double)> progress;
    };

    [[nodiscard]] static bool isSupportedScale(int scale) { return scale == 2 || scale == 4 || scale == 8; }
    // ×8 is the ×4 network followed by resampling ×2: closer to the original than the ×8 network
    // (bench/generation/upscale-compare.sh) and less than half its work.
    [[nodiscard]] static int networkScale(int scale) { return scale == 8 ? 4 : scale; }
    // Throws GenerationError: badInput for another scale, tooLarge past the caps above.
    [[nodiscard]] static Bitmap upscale(const Bitmap& source, int scale, const Options& options = {});
    // The same picture straight into a JPEG, encoded in bands as they are made, so the full-size
    // bitmap (200 MB at ×8) never exists.
    [[nodiscard]] static std::string upscaleToJpeg(const Bitmap& source, int scale, int quality = 92,
                                                   const Options& options = {});

    // Resampling only (the fallback, and the yardstick the network is measured against).
    [[nodiscard]] static Bitmap resample(const Bitmap& source, int scale);
    // Rows are resampled in strips on a second thread while the first encodes.
    [[nodiscard]] static std::string resampleToJpeg(const Bitmap& source, int scale, int quality = 92);
};

} // namespace server
