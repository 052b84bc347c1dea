#include "Server/generation/PhotoRenderer.h"

#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/KeyFrameVideo.h"
#include "Server/generation/ParsedPrompt.h"
#include "Server/generation/PhotoStyles.h"
#include "Server/generation/SketchPainter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>
#include <utility>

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

bool sameTime(const std::string& a, const std::string& b) {
    auto family = [](const std::string& t) { return t == "dusk" ? std::string("sunset") : t; };
    return family(a) == family(b);
}

// A colour a prompt names, as BGR.
std::optional<cv::Scalar> colourOf(const std::string& colour) {
    static const std::pair<const char*, cv::Scalar> table[] = {
        {"purple", {190, 60, 150}}, {"pink", {170, 110, 250}},  {"red", {50, 50, 230}},
        {"orange", {40, 140, 255}}, {"golden", {60, 185, 255}}, {"yellow", {40, 225, 250}},
        {"green", {80, 200, 70}},   {"teal", {190, 190, 40}},   {"blue", {235, 130, 40}}};
    for (const auto& [name, bgr] : table)
        if (colour == name) return bgr;
    return std::nullopt;
}

// Mixes a vertical gradient of colours (top to bottom) into the picture, carried by its own
// light: a tint, not paint, so the photograph's detail stays. One pass over 8-bit pixels.
void tint(cv::Mat& canvas, const cv::Scalar& top, const cv::Scalar& bottom, double amount) {
    const float keep = float(1.0 - amount);
    for (int y = 0; y < canvas.rows; ++y) {
        double t = canvas.rows > 1 ? double(y) / (canvas.rows - 1) : 0;
        // Light areas take the colour, dark areas stay dark: the colour times 1.6 × luminance.
        cv::Scalar c = (top * (1 - t) + bottom * t) * (1.6 * amount / 255.0);
        const float c0 = float(c[0]), c1 = float(c[1]), c2 = float(c[2]);
        auto* px = canvas.ptr<cv::Vec3b>(y);
        for (int x = 0; x < canvas.cols; ++x) {
            const float b = px[x][0], g = px[x][1], r = px[x][2];
            const float l = 0.114f * b + 0.587f * g + 0.299f * r;
            px[x] = cv::Vec3b(cv::saturate_cast<uchar>(b * keep + l * c0),
                              cv::saturate_cast<uchar>(g * keep + l * c1),
                              cv::saturate_cast<uchar>(r * keep + l * c2));
        }
    }
}

// Colours pushed away from (or towards) each pixel's own grey.
void scaleSaturation(cv::Mat& canvas, double factor) {
    const float f = float(factor);
    for (int y = 0; y < canvas.rows; ++y) {
        auto* px = canvas.ptr<cv::Vec3b>(y);
        for (int x = 0; x < canvas.cols; ++x) {
            const float b = px[x][0], g = px[x][1], r = px[x][2];
            const float l = 0.114f * b + 0.587f * g + 0.299f * r;
            px[x] = cv::Vec3b(cv::saturate_cast<uchar>(l + (b - l) * f),
                              cv::saturate_cast<uchar>(l + (g - l) * f),
                              cv::saturate_cast<uchar>(l + (r - l) * f));
        }
    }
}

// The colour and time words of the prompt steer the chosen photograph's grade: "at dawn" warms
// and lifts it, "at night" darkens and cools it, "purple" tints it. What the photograph already
// is (a sunset asked of a sunset) is left alone.
void steer(cv::Mat& canvas, const ParsedPrompt& parsed, const PhotoLibrary::Photo* photo) {
    const std::string& time = parsed.timeOfDay;
    if (!time.empty() && time != "day" && !(photo && sameTime(photo->time, time))) {
        if (time == "dawn") {
            tint(canvas, {200, 170, 255}, {210, 190, 200}, 0.3);
            canvas.convertTo(canvas, -1, 0.9, 18);
        } else if (time == "sunset" || time == "dusk") {
            tint(canvas, {60, 110, 255}, {140, 80, 170}, 0.35);
        } else if (time == "night") {
            tint(canvas, {150, 70, 30}, {110, 50, 25}, 0.4);
            canvas.convertTo(canvas, -1, 0.6, 0);
        }
    }
    const std::string& colour = parsed.colour;
    if (colour.empty()) return;
    if (colour == "neon") {
        scaleSaturation(canvas, 1.5);
        tint(canvas, {230, 60, 240}, {240, 230, 40}, 0.3);
    } else if (colour == "monochrome") {
        cv::Mat gray;
        cv::cvtColor(canvas, gray, cv::COLOR_BGR2GRAY);
        cv::cvtColor(gray, canvas, cv::COLOR_GRAY2BGR);
    } else if (auto bgr = colourOf(colour)) {
        bool already =
            photo && std::find(photo->colours.begin(), photo->colours.end(), colour) != photo->colours.end();
        if (already)
            scaleSaturation(canvas, 1.2);
        else
            tint(canvas, *bgr, *bgr, 0.35);
    }
}

std::uint64_t sceneSeed(const ParsedPrompt& parsed, std::uint64_t seed) {
    return parsed.subjectHash ^ (seed * 0x9e3779b97f4a7c15ULL);
}

// A treated photograph without its caption.
cv::Mat scene(const PhotoLibrary& library, const std::string& prompt, int width, int height,
              std::uint64_t seed) {
    ParsedPrompt parsed = ParsedPrompt::parse(prompt);
    seed = sceneSeed(parsed, seed);
    cv::Mat canvas;
    const auto* photo = library.choose(parsed.terms, seed);
    auto picture = photo ? library.picture(*photo) : nullptr;
    if (picture) {
        sketch::Rng rng(seed);
        canvas = frame(*picture, width, height, rng);
        steer(canvas, parsed, photo);
    } else {
        canvas.create(height, width, CV_8UC3);
        sketch::paintScene(canvas, parsed, seed);
    }
    photo::stylise(canvas, parsed.treatment(), seed);
    return canvas;
}

} // namespace

PhotoRenderer::PhotoRenderer(std::shared_ptr<const PhotoLibrary> library) : library_(std::move(library)) {
    if (!library_) library_ = std::make_shared<PhotoLibrary>();
}

const PhotoLibrary::Photo* PhotoRenderer::photoFor(const std::string& prompt, std::uint64_t seed) const {
    ParsedPrompt parsed = ParsedPrompt::parse(prompt);
    return library_->choose(parsed.terms, sceneSeed(parsed, seed));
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
    const auto* photo = library_->choose(parsed.terms, seed, /*allowPeople=*/false);
    auto picture = photo ? library_->picture(*photo) : nullptr;
    if (picture) {
        canvas = frame(*picture, W, H, rng);
        steer(canvas, parsed, photo);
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
    photo::stylise(canvas, parsed.treatment(), seed);
    // Strong treatments can lose a likeness: a little of the user's own face comes back through.
    if (parsed.style) blend(0.3);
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
