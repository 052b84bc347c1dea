#pragma once

#include "Server/generation/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace server {

// What the generation callables ask of a picture maker. The default is the procedural
// SketchRenderer; a diffusion service can be attached behind the same interface later.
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

    virtual ~Renderer() = default;

    // Throw GenerationError for requests they cannot serve.
    [[nodiscard]] virtual Bitmap renderImage(const ImageRequest& request) = 0;
    [[nodiscard]] virtual Bitmap renderPortrait(const PortraitRequest& request) = 0;
    virtual VideoResult renderVideo(const VideoRequest& request) = 0;
    // Shown in logs and metadata: what made the pictures.
    [[nodiscard]] virtual std::string name() const = 0;
};

} // namespace server
