#pragma once

// Inside the generation library only: the video loop the offline renderers share.
#include "Server/generation/Renderer.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace server {

// Paints one scene of `width` × `height` for a key frame's text.
using ScenePainter =
    std::function<cv::Mat(const std::string& scene, int width, int height, std::uint64_t seed)>;

// Each key frame's scene is painted once, a little larger than the frame; the camera drifts across
// it and cross-fades into the next. Every frame carries `caption` (the sketch caption when empty),
// in the middle of the bottom edge when `centredCaption`. Throws GenerationError for odd sides or
// a prompt that is not key frames.
Renderer::VideoResult renderKeyFrameVideo(const Renderer::VideoRequest& request, const ScenePainter& paint,
                                          std::string_view caption, bool centredCaption = false);

} // namespace server
