/*
 * Paints a picture from a prompt in fixed stages: parse the words, draw the scene on a BGR canvas,
 * lay the treatment over it, then stamp the caption last so that no treatment distorts it. A
 * portrait adds a body and a user's face between scene and treatment. Video hands the same
 * captionless painting routine to the key-frame code. Each entry point checks the size before it
 * allocates or paints.
 */
#include "Server/generation/SketchRenderer.h"

#include "Server/generation/AnimationPrompt.h"
#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/KeyFrameVideo.h"
#include "Server/generation/SketchPainter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace server {
namespace {

using Kind = GenerationError::Kind;

void checkSize(int width, int height) {
    if (width < 16 || height < 16 || width > SketchRenderer::maxSide || height > SketchRenderer::maxSide)
        throw GenerationError(Kind::badInput,
                              "unsupported size " + std::to_string(width) + " x " + std::to_string(height));
}

// The new canvas holds undefined pixels, so paintScene has to cover it. The scene gets the seed as
// given; the style gets it mixed with the subject's hash, so one seed styles different subjects
// differently.
cv::Mat paint(const std::string& prompt, int width, int height, std::uint64_t seed) {
    ParsedPrompt parsed = ParsedPrompt::parse(prompt);
    cv::Mat canvas(height, width, CV_8UC3);
    sketch::paintScene(canvas, parsed, seed);
    sketch::applyStyle(canvas, parsed.treatment(), parsed.subjectHash ^ seed);
    return canvas;
}

} // namespace

Bitmap SketchRenderer::renderImage(const ImageRequest& request) {
    checkSize(request.width, request.height);
    cv::Mat canvas = paint(request.prompt, request.width, request.height, request.seed);
    sketch::drawCaption(canvas);
    return toBitmap(canvas);
}

Bitmap SketchRenderer::renderPortrait(const PortraitRequest& request) {
    checkSize(request.width, request.height);
    if (request.faces.empty()) throw GenerationError(Kind::badInput, "no face to draw");
    ParsedPrompt parsed = ParsedPrompt::parse(request.prompt);
    // The + 1 keeps the index term from vanishing for the first portrait, and the odd multipliers
    // spread neighbouring seeds and indexes over 64 bits before the XOR.
    std::uint64_t seed = parsed.subjectHash ^ (std::uint64_t(request.seed) * 0x9e3779b97f4a7c15ULL) ^
                         (std::uint64_t(request.index + 1) * 0xc2b2ae3d27d4eb4fULL);
    // All the choices below draw from this one generator, so an added or removed draw shifts the
    // later ones and changes the portraits of existing seeds.
    sketch::Rng rng(seed);
    const int W = request.width, H = request.height;
    const double S = std::min(W, H);

    cv::Mat canvas(H, W, CV_8UC3);
    sketch::paintScene(canvas, parsed, seed, /*skipFigures=*/true);

    // Composition: head and shoulders, placed and sized by the seed.
    double faceSide = S * rng.range(0.5, 0.62);
    cv::Point2d center(W * rng.range(0.42, 0.58), H * rng.range(0.34, 0.44));
    cv::Scalar cloth(rng.range(30, 200), rng.range(30, 200), rng.range(30, 200));
    cv::ellipse(canvas, cv::Point(int(center.x), int(center.y + faceSide * 1.25)),
                cv::Size(int(faceSide * 0.95), int(faceSide * 0.75)), 0, 180, 360, cloth, cv::FILLED,
                cv::LINE_AA);
    cv::rectangle(canvas, cv::Point(int(center.x - faceSide * 0.95), int(center.y + faceSide * 1.25)),
                  cv::Point(int(center.x + faceSide * 0.95), H), cloth, cv::FILLED);

    const Bitmap& face = request.faces[std::size_t(rng.below(int(request.faces.size())))];
    if (face.empty()) throw GenerationError(Kind::badInput, "an empty face picture");
    int side = std::max(8, int(faceSide));
    cv::Mat scaled;
    cv::resize(asMat(face), scaled, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    if (rng.uniform() < 0.5) cv::flip(scaled, scaled, 1);

    // The ranges above keep this square inside the picture: the closest case is the top edge, 0.34
    // - 0.31 = 0.03 of the height. Widening them makes the clip matter.
    cv::Rect target(int(center.x - side / 2.0), int(center.y - side / 2.0), side, side);
    cv::Rect clipped = target & cv::Rect(0, 0, W, H);
    cv::Mat mask(side, side, CV_32FC1, cv::Scalar(0));
    cv::ellipse(mask, cv::Point(side / 2, side / 2), cv::Size(int(side * 0.36), int(side * 0.46)), 0, 0, 360,
                cv::Scalar(1), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(mask, mask, cv::Size(), side / 20.0);
    // Mixes face and canvas by mask times opacity: at 0.5 the middle of the face is half face,
    // half canvas, fading to pure canvas outside the oval. `dst` is a view of the canvas with
    // matching size and type, so the last conversion writes straight into the picture.
    auto blendFace = [&](double opacity) {
        if (clipped.area() <= 0) return;
        cv::Rect inFace(clipped.x - target.x, clipped.y - target.y, clipped.width, clipped.height);
        cv::Mat dst = canvas(clipped), dstF, srcF, m3;
        dst.convertTo(dstF, CV_32FC3);
        scaled(inFace).convertTo(srcF, CV_32FC3);
        cv::Mat m = mask(inFace) * opacity;
        cv::merge(std::vector<cv::Mat>{m, m, m}, m3);
        cv::Mat blended = srcF.mul(m3) + dstF.mul(cv::Scalar(1, 1, 1) - m3);
        blended.convertTo(dst, CV_8UC3);
    };
    blendFace(1.0);
    sketch::applyStyle(canvas, parsed.treatment(), seed);
    // Some treatments (low-poly facets, posterising) would make the face unrecognisable: bring the
    // user's own features back through the style, half strength.
    blendFace(0.5);
    sketch::drawCaption(canvas);
    return toBitmap(canvas);
}

Renderer::VideoResult SketchRenderer::renderVideo(const VideoRequest& request) {
    checkSize(request.width, request.height);
    return renderKeyFrameVideo(request, paint, {});
}

} // namespace server
