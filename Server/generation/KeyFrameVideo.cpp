/*
 * Turns key-frame text into an MP4 file: the prompt is parsed into key frames, each scene is
 * painted once in advance, and the frame loop then cuts a moving window out of the paintings,
 * blends neighbours near a change, draws the caption and writes the frame. The paintings are
 * shared by all frames and must stay unmarked.
 */
#include "Server/generation/KeyFrameVideo.h"

#include "Server/generation/AnimationPrompt.h"
#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ParsedPrompt.h"
#include "Server/generation/SketchPainter.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>

namespace server {

using Kind = GenerationError::Kind;

Renderer::VideoResult renderKeyFrameVideo(const Renderer::VideoRequest& request, const ScenePainter& paint,
                                          std::string_view caption, bool centredCaption) {
    if (request.width % 2 || request.height % 2)
        throw GenerationError(Kind::badInput, "video sides must be even");
    std::string error;
    auto animation = AnimationPrompt::parse(request.animationPrompts, &error);
    if (!animation) throw GenerationError(Kind::badInput, error);
    const int fps = std::clamp(request.framesPerSecond, 1, 60);
    const auto& keys = animation->keyFrames;
    const int lastKey = keys.back().frame;
    // The last scene is held for at least two seconds. At 15 frames per second, a last key at 60
    // and a minimum of 5 seconds give max(90, 75) = 90 frames.
    const int total = std::max(lastKey + 2 * fps, int(std::ceil(request.minimumSeconds * fps)));
    const int W = request.width, H = request.height, pad = std::max(8, int(std::min(W, H) * 0.08));

    // Each scene is painted once, a little larger than the frame, and the camera drifts across it.
    struct Scene {
        cv::Mat canvas;
        cv::Point2d from, to;
    };
    std::vector<Scene> scenes;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The seed depends only on the prompt text and the scene's position, so a repeated request
        // gets the same camera path.
        std::uint64_t seed = fnv1a(request.animationPrompts) + i;
        sketch::Rng rng(seed);
        Scene scene{paint(keys[i].scene, W + pad, H + pad, seed), {}, {}};
        scene.from = {rng.range(0, pad), rng.range(0, pad)};
        scene.to = {rng.range(0, pad), rng.range(0, pad)};
        scenes.push_back(std::move(scene));
    }
    auto view = [&](std::size_t k, double t) {
        const Scene& s = scenes[k];
        cv::Point2d at = s.from + (s.to - s.from) * std::clamp(t, 0.0, 1.0);
        // This is a window into the canvas, not a copy, so the loop must copy or blend it before
        // drawing on it. Clamping to pad keeps the window inside the W + pad by H + pad painting.
        return s.canvas(cv::Rect(std::clamp(int(at.x), 0, pad), std::clamp(int(at.y), 0, pad), W, H));
    };

    cv::VideoWriter writer;
    const std::string codec = "mp4v";
    if (!writer.open(request.output.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('m', 'p', '4', 'v'),
                     fps, cv::Size(W, H)))
        throw GenerationError(Kind::internal, "cannot open the video writer for " + request.output.string());

    Renderer::VideoResult result{total, fps, codec, {}};
    cv::Mat frame(H, W, CV_8UC3);
    std::size_t k = 0;
    for (int f = 0; f < total; ++f) {
        while (k + 1 < keys.size() && f >= keys[k + 1].frame)
            ++k;
        int start = keys[k].frame, end = k + 1 < keys.size() ? keys[k + 1].frame : total;
        // Before the first key's frame this is negative, and view clamps it to 0.
        double t = double(f - start) / std::max(1, end - start);
        int fade = std::min(fps, (end - start) / 2);
        if (k + 1 < keys.size() && fade > 0 && f >= end - fade) {
            // A scene from 0 to 60 at 15 frames per second fades from frame 45 (1/16) to 59
            // (15/16). Frame 60 then shows the next scene alone at the same position, so nothing
            // jumps.
            double alpha = double(f - (end - fade) + 1) / (fade + 1);
            cv::addWeighted(view(k, t), 1 - alpha, view(k + 1, 0), alpha, 0, frame);
        } else {
            view(k, t).copyTo(frame);
        }
        sketch::drawCaption(frame, caption, centredCaption);
        if (f == 0) result.poster = toBitmap(frame);
        writer.write(frame);
    }
    // Finishes the file before the caller opens it.
    writer.release();
    return result;
}

} // namespace server
