#include "Server/generation/PhotoRenderer.h"

#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/KeyFrameVideo.h"
#include "Server/generation/ParsedPrompt.h"
#include "Server/generation/PhotoStyles.h"
#include "Server/generation/SketchPainter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace server {
namespace {

using Kind = GenerationError::Kind;

void checkSize(int width, int height) {
    if (width < 16 || height < 16 || width > PhotoRenderer::maxSide || height > PhotoRenderer::maxSide)
        throw GenerationError(Kind::badInput,
                              "unsupported size " + std::to_string(width) + " x " + std::to_string(height));
}

// The photograph cut to the frame: scaled to cover it, a little closer and off-centre as the
// seed says, so two seeds of one prompt are two different shots.
cv::Mat frame(const Bitmap& photo, int width, int height, sketch::Rng& rng) {
    cv::Mat source = asMat(photo);
    double zoom = rng.range(1.0, 1.18);
    double scale = std::max(double(width) / source.cols, double(height) / source.rows) * zoom;
    // Cut first, scale after: only the pixels that end up in the frame are resampled.
    double cutW = width / scale, cutH = height / scale;
    double x = rng.range(0, std::max(0.0, source.cols - cutW)),
           y = rng.range(0, std::max(0.0, source.rows - cutH));
    cv::Rect cut(int(x), int(y), std::max(1, int(cutW)), std::max(1, int(cutH)));
    cut &= cv::Rect(0, 0, source.cols, source.rows);
    cv::Mat out;
    cv::resize(source(cut), out, cv::Size(width, height), 0, 0,
               scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (rng.uniform() < 0.5) cv::flip(out, out, 1);
    return out;
}

// A treated photograph without its caption.
cv::Mat scene(const PhotoLibrary& library, const std::string& prompt, int width, int height,
              std::uint64_t seed) {
    ParsedPrompt parsed = ParsedPrompt::parse(prompt);
    seed = parsed.subjectHash ^ (seed * 0x9e3779b97f4a7c15ULL);
    cv::Mat canvas;
    if (const auto* photo = library.choose(parsed.words, seed)) {
        sketch::Rng rng(seed);
        canvas = frame(photo->picture, width, height, rng);
    } else {
        canvas.create(height, width, CV_8UC3);
        sketch::paintScene(canvas, parsed, seed);
    }
    photo::stylise(canvas, parsed.style, seed);
    return canvas;
}

} // namespace

PhotoRenderer::PhotoRenderer(std::shared_ptr<const PhotoLibrary> library) : library_(std::move(library)) {
    if (!library_) library_ = std::make_shared<PhotoLibrary>();
}

Bitmap PhotoRenderer::renderImage(const ImageRequest& request) {
    checkSize(request.width, request.height);
    cv::Mat canvas = scene(*library_, request.prompt, request.width, request.height, request.seed);
    sketch::drawCaption(canvas, caption, /*centred=*/true);
    return toBitmap(canvas);
}

Bitmap PhotoRenderer::renderPortrait(const PortraitRequest& request) {
    checkSize(request.width, request.height);
    if (request.faces.empty()) throw GenerationError(Kind::badInput, "no face to draw");
    ParsedPrompt parsed = ParsedPrompt::parse(request.prompt);
    std::uint64_t seed = parsed.subjectHash ^ (std::uint64_t(request.seed) * 0x9e3779b97f4a7c15ULL) ^
                         (std::uint64_t(request.index + 1) * 0xc2b2ae3d27d4eb4fULL);
    sketch::Rng rng(seed);
    const int W = request.width, H = request.height;

    // The background: a matching photograph without people, out of focus behind the sitter.
    cv::Mat canvas;
    if (const auto* photo = library_->choose(parsed.words, seed, /*allowPeople=*/false)) {
        canvas = frame(photo->picture, W, H, rng);
    } else {
        canvas.create(H, W, CV_8UC3);
        sketch::paintScene(canvas, parsed, seed, /*skipFigures=*/true);
    }
    // Wide blurs run at a quarter of the size: they look the same and cost a sixteenth.
    auto softened = [](const cv::Mat& m, double sigma) {
        cv::Mat small, out;
        cv::resize(m, small, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
        cv::GaussianBlur(small, small, cv::Size(), std::max(0.5, sigma / 4));
        cv::resize(small, out, m.size(), 0, 0, cv::INTER_LINEAR);
        return out;
    };
    canvas = softened(canvas, std::min(W, H) / 140.0);

    const Bitmap& face = request.faces[std::size_t(rng.below(int(request.faces.size())))];
    if (face.empty()) throw GenerationError(Kind::badInput, "an empty face picture");
    // Head and shoulders: the face crop large in the upper middle, its lowest rows (neck,
    // collar) stretched down to the bottom as the body, all behind one soft mask.
    int side = std::max(16, int(std::min(W, int(H * 0.75)) * rng.range(0.78, 0.9)));
    cv::Mat scaled;
    cv::resize(asMat(face), scaled, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    if (rng.uniform() < 0.5) cv::flip(scaled, scaled, 1);
    int left = int((W - side) * rng.range(0.4, 0.6)), top = int(H * rng.range(0.05, 0.12));
    cv::Mat sitter(H, W, CV_8UC3, cv::Scalar::all(0));
    cv::Mat mask(H, W, CV_32FC1, cv::Scalar(0));
    cv::Rect place = cv::Rect(left, top, side, side) & cv::Rect(0, 0, W, H);
    scaled(cv::Rect(place.x - left, place.y - top, place.width, place.height)).copyTo(sitter(place));
    // The body: the crop's lowest rows stretched down and softened, faded in over the chin area
    // so that no seam shows where the crop ends.
    const int overlap = side / 6, bodyTop = top + side - overlap;
    if (bodyTop < H) {
        cv::Mat collar = scaled.rowRange(side * 9 / 10, side), body;
        cv::resize(collar, body, cv::Size(side, H - bodyTop), 0, 0, cv::INTER_LINEAR);
        cv::GaussianBlur(body, body, cv::Size(), side / 60.0, side / 12.0);
        cv::Mat ramp(body.rows, 1, CV_32FC1);
        for (int y = 0; y < body.rows; ++y)
            ramp.at<float>(y) = std::min(1.0f, float(y) / std::max(1, overlap));
        cv::Mat weights;
        cv::repeat(ramp, 1, side, weights);
        cv::Rect bodyPlace = cv::Rect(left, bodyTop, side, H - bodyTop) & cv::Rect(0, 0, W, H);
        cv::Rect inBody(bodyPlace.x - left, 0, bodyPlace.width, bodyPlace.height);
        cv::Mat under = sitter(bodyPlace), mixed;
        cv::blendLinear(body(inBody), under, weights(inBody), 1.0f - weights(inBody), mixed);
        mixed.copyTo(under);
    }
    cv::Point headCentre(left + side / 2, top + side / 2);
    cv::ellipse(mask, headCentre, cv::Size(int(side * 0.36), int(side * 0.46)), 0, 0, 360, cv::Scalar(1),
                cv::FILLED, cv::LINE_AA);
    cv::ellipse(mask, cv::Point(headCentre.x, H + side / 6),
                cv::Size(int(side * 0.62), int(H - top - side * 0.78)), 0, 180, 360, cv::Scalar(1),
                cv::FILLED, cv::LINE_AA);
    mask = softened(mask, side / 22.0);
    auto blend = [&](double opacity) {
        cv::Mat m = mask * opacity, out;
        cv::blendLinear(sitter, canvas, m, 1.0 - m, out);
        canvas = out;
    };
    blend(1.0);
    photo::stylise(canvas, parsed.style, seed);
    // Strong treatments can lose a likeness: a little of the user's own face comes back through.
    if (parsed.style != PromptStyle::none) blend(0.3);
    sketch::drawCaption(canvas, caption, /*centred=*/true);
    return toBitmap(canvas);
}

Renderer::VideoResult PhotoRenderer::renderVideo(const VideoRequest& request) {
    checkSize(request.width, request.height);
    auto paint = [this](const std::string& text, int width, int height, std::uint64_t seed) {
        return scene(*library_, text, width, height, seed);
    };
    return renderKeyFrameVideo(request, paint, caption, /*centredCaption=*/true);
}

} // namespace server
