#pragma once

#include "Cloud/ArtStyle.h"
#include "Server/generation/Renderer.h"

#include <cstddef>
#include <memory>
#include <string>

namespace server {

// A self-hosted diffusion engine reached over its "/sdapi/v1" HTTP API: pictures with txt2img,
// portraits with img2img from the user's face crop, enlargements with extra-single-image, and the
// engine's progress. Videos stay with the offline renderer. An engine that is down, too slow or
// answers nonsense gives GenerationError `unavailable` with a message a person can act on; the
// offline fallback is used instead only when one is given.
class SdApiRenderer : public Renderer {
  public:
    struct Options {
        std::string url; // "http://gpu-box:7860"; user:password@ in it is sent as basic auth
        // Time-outs per request kind, seconds. Pictures and enlargements answer a callable, so they
        // end before the app's own 120 s and the app sees our error, not its time-out; pack
        // portraits run in the background.
        double connectSeconds = 5;
        double pictureSeconds = 100;
        double portraitSeconds = 180;
        double upscaleSeconds = 110;
        double statusSeconds = 5;
        // Requests in flight to the engine at once; more wait (as long as their time-out) in turn.
        int maxConcurrent = 2;
        // What we send and accept: a request body, and a reply (base64 pictures are 4/3 larger).
        std::size_t maxRequestBytes = 48u << 20;
        std::size_t maxPictureReplyBytes = 64u << 20;
        std::size_t maxUpscaleReplyBytes = 256u << 20;
        // The engine's upscaler model for extra-single-image.
        std::string upscaler = "R-ESRGAN 4x+";
        // How much of the face crop an img2img portrait may repaint (0 keeps it, 1 ignores it).
        double portraitDenoising = 0.55;
    };

    // The engine's settings for a style (Cloud/ArtStyle.h), or for a prompt without one (null).
    [[nodiscard]] static const cloud::EngineWording& wordingFor(const cloud::ArtStyle* style);

    // `offline` renders videos; `fallback`, when given, serves pictures and portraits while the
    // engine cannot (the --renderer-fallback choice).
    SdApiRenderer(Options options, std::shared_ptr<Renderer> offline,
                  std::shared_ptr<Renderer> fallback = {});
    ~SdApiRenderer() override;

    [[nodiscard]] Bitmap renderImage(const ImageRequest& request) override;
    [[nodiscard]] Bitmap renderPortrait(const PortraitRequest& request) override;
    VideoResult renderVideo(const VideoRequest& request) override;
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::string provenance() const override {
        return "Lumo: made by a diffusion engine (sdapi)";
    }
    [[nodiscard]] std::optional<Bitmap> upscale(const UpscaleRequest& request) override;
    [[nodiscard]] std::optional<Progress> progress() override;
    [[nodiscard]] Health check() override;

    // The address without user, password, query or fragment: what logs and messages may show.
    [[nodiscard]] static std::string redacted(const std::string& url);

  private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    std::shared_ptr<Renderer> offline_;
    std::shared_ptr<Renderer> fallback_;
};

} // namespace server
