#pragma once

#include "Server/generation/Bitmap.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Enlarges a picture two, four or eight times, by one of two methods:
//  - lanczos (the default): resampling, described below;
//  - network: the learned enlarger (SuperResolution, the models in "upscaler" under the
//    application's resources) when its model loads and the picture is within maxNetworkPixels;
//    otherwise resampling, and the log says why.
// Resampling is the default because it measured closer to the original photographs than the
// networks we have (bench/generation/upscale-compare.sh), and it is many times faster.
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

    enum class Method { lanczos, network };

    struct Options {
        Method method = Method::lanczos;
        // Where the models are (x2/ and x4/, each with model.json); empty: the application's own.
        std::filesystem::path modelFolder;
        // Fraction done (0 to 1) while the network works, on the calling thread.
        std::function<void(double)> progress;
    };

    // "lanczos" or "network"; nullopt for anything else.
    [[nodiscard]] static std::optional<Method> parseMethod(std::string_view name);
    [[nodiscard]] static const char* methodName(Method method);
    // One line for the server's start: the method and, for the network, whether its models load
    // (loading them now, so the first enlargement does not wait for it).
    [[nodiscard]] static std::string describe(Method method, const std::filesystem::path& modelFolder = {});

    [[nodiscard]] static bool isSupportedScale(int scale) { return scale == 2 || scale == 4 || scale == 8; }
    // ×8 is the ×4 network followed by resampling ×2: closer to the original than the ×8 network
    // (bench/generation/upscale-compare.sh) and less than half its work.
    [[nodiscard]] static int networkScale(int scale) { return scale == 8 ? 4 : scale; }
    // The comment a JPEG of ours carries: which enlarger made it (`used` is the method that ran,
    // Lanczos when the network was asked for but could not serve).
    [[nodiscard]] static std::string jpegComment(Method used, int scale);
    // Throws GenerationError: badInput for another scale, tooLarge past the caps above.
    [[nodiscard]] static Bitmap upscale(const Bitmap& source, int scale, const Options& options);
    [[nodiscard]] static Bitmap upscale(const Bitmap& source, int scale);
    // The same picture straight into a JPEG, encoded in bands as they are made, so the full-size
    // bitmap (200 MB at ×8) never exists.
    [[nodiscard]] static std::string upscaleToJpeg(const Bitmap& source, int scale, int quality,
                                                   const Options& options);
    [[nodiscard]] static std::string upscaleToJpeg(const Bitmap& source, int scale, int quality = 92);

    // Resampling only (the fallback, and the yardstick the network is measured against).
    [[nodiscard]] static Bitmap resample(const Bitmap& source, int scale);
    // Rows are resampled in strips on a second thread while the first encodes.
    [[nodiscard]] static std::string resampleToJpeg(const Bitmap& source, int scale, int quality = 92);
};

} // namespace server
