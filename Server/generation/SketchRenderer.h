#pragma once

#include "Server/generation/Renderer.h"

namespace server {

// Procedural pictures drawn with OpenCV: no model, no randomness beyond the seed. The prompt's
// words pick the motifs, their places and the palette; the style phrase picks one of twelve
// treatments. Every picture carries a small caption saying it is a procedural render, so that
// nobody takes it for the work of a generative model.
class SketchRenderer : public Renderer {
  public:
    static constexpr int maxSide = 4096;
    static constexpr const char* caption = "procedural render - not AI";

    [[nodiscard]] Bitmap renderImage(const ImageRequest& request) override;
    [[nodiscard]] Bitmap renderPortrait(const PortraitRequest& request) override;
    VideoResult renderVideo(const VideoRequest& request) override;
    [[nodiscard]] std::string name() const override { return "sketch (OpenCV procedural)"; }
};

} // namespace server
