#pragma once

#include "Server/generation/PhotoLibrary.h"
#include "Server/generation/Renderer.h"

#include <memory>

namespace server {

// Offline pictures from free photographs: the prompt's words pick the best-matching photograph
// (the seed frames it), and the style phrase picks one of twelve image-processing treatments.
// A portrait puts the user's own face in front of a matching background. Deterministic per seed;
// every picture carries a small caption saying it is not AI. With no photographs at hand it
// paints the sketch renderer's scenes instead.
class PhotoRenderer : public Renderer {
  public:
    static constexpr int maxSide = 4096;
    static constexpr const char* caption = "stylised photo - not AI";

    explicit PhotoRenderer(std::shared_ptr<const PhotoLibrary> library = PhotoLibrary::builtIn());

    [[nodiscard]] Bitmap renderImage(const ImageRequest& request) override;
    [[nodiscard]] Bitmap renderPortrait(const PortraitRequest& request) override;
    VideoResult renderVideo(const VideoRequest& request) override;
    [[nodiscard]] std::string name() const override { return "procedural (OpenCV photo stylist)"; }

    // The photograph a picture of this prompt and seed starts from (null: drawn instead); what a
    // contact sheet names beside each picture.
    [[nodiscard]] const PhotoLibrary::Photo* photoFor(const std::string& prompt, std::uint64_t seed) const;

  private:
    std::shared_ptr<const PhotoLibrary> library_;
};

} // namespace server
