#pragma once

#include "Server/generation/Bitmap.h"
#include "Server/generation/ImageCodec.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// What the generation callables ask of a picture maker: the offline PhotoRenderer by default, the
// older procedural SketchRenderer, or an attached diffusion engine (SdApiRenderer).
// Implementations must be safe to call from several threads at once.
class Renderer {
  public:
    struct ImageRequest {
        std::string prompt;
        int width = 512;
        int height = 512;
        std::uint64_t seed = 0;
    };

    // One picture of a photo pack: the user's face in a template's style and composition.
    struct PortraitRequest {
        std::vector<Bitmap> faces; // square face crops of the user (see FaceCropper)
        std::string prompt;        // the template's prompt
        std::string negativePrompt;
        std::int64_t seed = 0;
        int index = 0; // which picture of the template, 0 to imagesPerPrompt − 1
        int width = 768;
        int height = 1024;
    };

    struct VideoRequest {
        std::string animationPrompts; // "0: scene | 50: scene" or one scene
        int width = 512;
        int height = 512;
        int framesPerSecond = 15;
        double minimumSeconds = 5; // a single scene, or the last one, is held until then
        std::filesystem::path output;
    };

    struct VideoResult {
        int frames = 0;
        int framesPerSecond = 0;
        std::string codec; // fourcc, "mp4v" or "avc1"
        Bitmap poster;     // the first frame
    };

    struct UpscaleRequest {
        std::string_view encoded; // the stored picture as it is (JPEG, PNG or WebP)
        const Bitmap* decoded = nullptr;
        int scale = 2;
        bool faceEnhance = false;
    };

    // How far the work in hand has got, from an engine that can tell.
    struct Progress {
        double fraction = 0;              // of the request the engine is working on, 0 to 1
        std::optional<double> etaSeconds; // the engine's estimate for that request
        int engineJobs = 0;               // requests the engine holds, ours and anyone else's
        int waitingHere = 0;              // our requests waiting for a free connection to it
    };

    struct Health {
        bool ok = true;
        std::string message; // what to tell a person: "reachable", or why not
    };

    virtual ~Renderer() = default;

    // Throw GenerationError for requests they cannot serve.
    [[nodiscard]] virtual Bitmap renderImage(const ImageRequest& request) = 0;
    [[nodiscard]] virtual Bitmap renderPortrait(const PortraitRequest& request) = 0;
    virtual VideoResult renderVideo(const VideoRequest& request) = 0;
    // Shown in logs and metadata: what made the pictures.
    [[nodiscard]] virtual std::string name() const = 0;

    // Written into every JPEG made from this renderer's pictures, so the file says what made it.
    [[nodiscard]] virtual std::string provenance() const { return std::string(ImageCodec::renderComment); }

    // The renderer's own enlargement; nullopt when it has none and the caller uses Upscaler.
    [[nodiscard]] virtual std::optional<Bitmap> upscale(const UpscaleRequest&) { return std::nullopt; }
    // nullopt when the renderer cannot tell (the offline ones finish before anyone could ask).
    [[nodiscard]] virtual std::optional<Progress> progress() { return std::nullopt; }
    // Whether requests can be served now; an engine is asked, an offline renderer always can.
    [[nodiscard]] virtual Health check() { return {true, "offline"}; }
};

} // namespace server
