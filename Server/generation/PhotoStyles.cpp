/*
 * Repaints an 8-bit BGR picture in one of a set of looks, each a fixed chain of small filters.
 * stylise checks the pixel format, finds the look in a table and lets it change the picture it was
 * handed. Looks with costly smoothing shrink a copy, filter it and grow it back, then add curves,
 * lines, glow or noise at full size. No state survives a call: noise, strokes and marks come from
 * generators built from the seed inside the functions. The order of steps within a look matters,
 * because each step reads what the one before left.
 */
#include "Server/generation/PhotoStyles.h"

#include "Server/generation/TreatmentLooks.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace server::photo {
namespace {

constexpr double pi = 3.14159265358979323846;

// The edge-preserving filters cost about a microsecond a pixel; they run on a copy of about this
// many pixels and the fine detail is brought back from the full-size picture afterwards.
constexpr double workPixels = 512.0 * 384.0;

// One point of a gradientMap palette: the brightness it stands at, from 0 to 1, and its colour in
// 0 to 255, blue first.
struct Stop {
    double at;
    cv::Vec3d bgr;
};

int clampByte(double v) {
    return int(std::lround(std::clamp(v, 0.0, 255.0)));
}

// The factor is the square root of the pixel ratio, so both sides shrink alike: 1024 x 768 gives
// 0.5 and a 512 x 384 copy. Smaller pictures are cloned rather than returned as they are, because
// callers write into the result and a shared header would change their source too.
cv::Mat shrink(const cv::Mat& picture) {
    double factor = std::sqrt(workPixels / (double(picture.cols) * picture.rows));
    if (factor >= 1) return picture.clone();
    cv::Mat small;
    cv::resize(picture, small, cv::Size(), factor, factor, cv::INTER_AREA);
    return small;
}

cv::Mat grow(const cv::Mat& small, cv::Size size) {
    if (small.size() == size) return small.clone();
    cv::Mat out;
    cv::resize(small, out, size, 0, 0, cv::INTER_LINEAR);
    return out;
}

// Puts back the detail that working small took away: the full picture's own high frequencies.
cv::Mat growWithDetail(const cv::Mat& treatedSmall, const cv::Mat& original, double amount) {
    cv::Mat treated = grow(treatedSmall, original.size());
    // At equal sizes nothing was lost by shrinking, so adding detail would only sharpen the
    // picture.
    if (treatedSmall.size() == original.size() || amount <= 0) return treated;
    cv::Mat base;
    cv::resize(shrink(original), base, original.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat detail;
    // The differences run from -255 to 255, so the sum is kept in signed 16-bit and saturated to
    // bytes at the end. With amount 0.25, an original of 140 over a base of 100 lifts a treated 90
    // to 100.
    cv::subtract(original, base, detail, cv::noArray(), CV_16SC3);
    cv::Mat out;
    treated.convertTo(out, CV_16SC3);
    cv::scaleAdd(detail, amount, out, out);
    out.convertTo(out, CV_8UC3);
    return out;
}

// Per-channel tone curves as one table lookup.
void curves(cv::Mat& picture, const std::function<double(int channel, double x)>& f) {
    // The function is called 768 times whatever the picture's size, with channel 0 blue, 1 green
    // and 2 red. Its results may leave 0 to 1, because the cast to a byte clamps them.
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            lut.at<cv::Vec3b>(0, i)[c] = cv::saturate_cast<uchar>(255.0 * f(c, i / 255.0));
    cv::LUT(picture, lut, picture);
}

// Black, middle grey and white stay where they are. A positive strength pushes other tones away
// from the middle (0.75 at strength 0.35 becomes about 0.783), and a negative one flattens
// contrast.
double sCurve(double x, double strength) {
    return x + strength * (x - 0.5) * x * (1 - x) * 2;
}

cv::Mat luminance(const cv::Mat& picture) {
    cv::Mat gray;
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

void saturation(cv::Mat& picture, double factor) {
    cv::Mat gray3;
    cv::cvtColor(luminance(picture), gray3, cv::COLOR_GRAY2BGR);
    // This computes grey + factor * (colour - grey): 0 gives grey, 1 changes nothing, and above 1
    // it overshoots. At 1.5, a channel of 120 on a grey of 100 becomes 130.
    cv::addWeighted(picture, factor, gray3, 1 - factor, 0, picture);
}

// Recolours by brightness along a palette, mixed with the picture by `amount`.
void gradientMap(cv::Mat& picture, std::initializer_list<Stop> stops, double amount) {
    std::vector<Stop> s(stops);
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        double x = i / 255.0;
        std::size_t k = 0;
        // The stops must be in rising order and at least two, since s[k + 1] is read below. The
        // search halts at the last pair. In vanGogh's palette, x = 0.5 lies between 0.4 and 0.7,
        // so t is 1/3 and blue comes to about 128.
        while (k + 2 < s.size() && x > s[k + 1].at)
            ++k;
        double t = std::clamp((x - s[k].at) / std::max(1e-6, s[k + 1].at - s[k].at), 0.0, 1.0);
        cv::Vec3d c = s[k].bgr * (1 - t) + s[k + 1].bgr * t;
        lut.at<cv::Vec3b>(0, i) =
            cv::Vec3b(uchar(clampByte(c[0])), uchar(clampByte(c[1])), uchar(clampByte(c[2])));
    }
    cv::Mat gray3, mapped;
    cv::cvtColor(luminance(picture), gray3, cv::COLOR_GRAY2BGR);
    cv::LUT(gray3, lut, mapped);
    cv::addWeighted(picture, 1 - amount, mapped, amount, 0, picture);
}

// Film-like grain: the same noise on all three channels, a little soft.
void grain(cv::Mat& picture, std::uint64_t seed, double sigma) {
    cv::RNG rng(seed ^ 0x67726169'6eULL);
    // Signed, because half the noise is negative. The blur that follows also averages neighbours,
    // so the visible grain is weaker than sigma suggests.
    cv::Mat noise(picture.size(), CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::GaussianBlur(noise, noise, cv::Size(3, 3), 0.6);
    cv::Mat noise3, out;
    cv::merge(std::vector<cv::Mat>{noise, noise, noise}, noise3);
    cv::add(picture, noise3, out, cv::noArray(), CV_16SC3);
    out.convertTo(picture, CV_8UC3);
}

void vignette(cv::Mat& picture, double strength) {
    const int W = picture.cols, H = picture.rows;
    std::vector<float> fx(static_cast<std::size_t>(W)), fy(static_cast<std::size_t>(H));
    for (int x = 0; x < W; ++x)
        fx[std::size_t(x)] = float(std::pow((x - W / 2.0) / (W / 2.0), 2));
    for (int y = 0; y < H; ++y)
        fy[std::size_t(y)] = float(std::pow((y - H / 2.0) / (H / 2.0), 2));
    cv::Mat mask(H, W, CV_8UC3);
    for (int y = 0; y < H; ++y) {
        auto* row = mask.ptr<cv::Vec3b>(y);
        for (int x = 0; x < W; ++x) {
            // r is 0 in the centre, 0.5 at the middle of an edge and 1 in a corner, whatever the
            // aspect ratio. At strength 0.4 the mask is 255 in the centre, about 216 at an edge's
            // middle and 153 in the corner.
            double r = (fx[std::size_t(x)] + fy[std::size_t(y)]) * 0.5;
            uchar v = uchar(clampByte(255.0 * (1 - strength * std::pow(r, 1.4))));
            row[x] = cv::Vec3b(v, v, v);
        }
    }
    cv::multiply(picture, mask, picture, 1.0 / 255);
}

// Light that spills around the bright parts.
void bloom(cv::Mat& picture, int threshold, double radius, double amount, cv::Scalar tint = {1, 1, 1}) {
    cv::Mat small, bright;
    cv::resize(picture, small, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    // Saturating subtraction leaves zero wherever a channel is not above the threshold, and the
    // next line stretches the rest back to the full range: at threshold 190, a value of 222 leaves
    // 32 and becomes about 125.
    cv::subtract(small, cv::Scalar::all(threshold), bright);
    bright = bright.mul(cv::Scalar(tint[0], tint[1], tint[2]) * (255.0 / std::max(1, 255 - threshold)));
    // The blur runs on the quarter-size copy, so the radius, given in full-size pixels, is divided
    // by four.
    cv::GaussianBlur(bright, bright, cv::Size(), std::max(1.0, radius / 4));
    cv::Mat glow;
    cv::resize(bright, glow, picture.size(), 0, 0, cv::INTER_LINEAR);
    cv::addWeighted(picture, 1, glow, amount, 0, picture);
}

// Local contrast: the difference from a wide blur, added back.
void clarity(cv::Mat& picture, double sigma, double amount) {
    cv::Mat small = shrink(picture), blurred;
    // sigma is meant in full-size pixels and is scaled by the same ratio as the copy, so the
    // effect keeps its width however far shrink went.
    cv::GaussianBlur(small, blurred, cv::Size(), sigma * small.cols / double(picture.cols));
    cv::Mat wide = grow(blurred, picture.size());
    cv::addWeighted(picture, 1 + amount, wide, -amount, 0, picture);
}

// Ink lines where the brightness changes: 0 on a line, 255 elsewhere.
cv::Mat inkLines(const cv::Mat& picture, int block, double offset) {
    cv::Mat gray = luminance(picture), lines;
    cv::medianBlur(gray, gray, 5);
    // A pixel becomes a line when it is at least `offset` below the mean of its block, so even
    // areas stay white: with offset 7 and a mean of 100, 92 is inked and 95 is not. block | 1
    // makes the block size odd, as adaptiveThreshold requires.
    cv::adaptiveThreshold(gray, lines, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, block | 1, offset);
    return lines;
}

// Darkens the picture along the lines to `ink` (0 black, 255 invisible).
void drawLines(cv::Mat& picture, const cv::Mat& lines, int ink) {
    // In-between mask values give in-between shades, which keeps soft line edges soft: with ink
    // 25, a mask of 128 multiplies the picture by 140/255. Any single-channel mask will do, not
    // just line drawings.
    cv::Mat lut(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        lut.at<uchar>(0, i) = uchar(ink + (255 - ink) * i / 255);
    cv::Mat shade, shade3;
    cv::LUT(lines, lut, shade);
    cv::cvtColor(shade, shade3, cv::COLOR_GRAY2BGR);
    cv::multiply(picture, shade3, picture, 1.0 / 255);
}

void posterise(cv::Mat& picture, int levels) {
    curves(picture, [levels](int, double x) {
        // levels must be at least 2, or this divides by zero. With 14 levels, a channel of 100
        // lands on step 5 of 13 and becomes 98. Each channel is rounded alone, so hues can shift a
        // little.
        double step = 1.0 / (levels - 1);
        return std::round(x / step) * step;
    });
}

// Cel shading: brightness in a few bands, hue kept, colour a little stronger.
void celShade(cv::Mat& picture, int bands, double saturationGain) {
    cv::Mat hsv;
    cv::cvtColor(picture, hsv, cv::COLOR_BGR2HSV);
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        // bands must be at least 2. With six bands, a brightness of 100 falls in band 2 and comes
        // out as 124; values up to 42 share the lowest band at 12, and the top band reaches 255.
        double band = std::min(bands - 1.0, std::floor(i / 256.0 * bands));
        // The darkest band stays dark, so night skies do not turn into coloured noise.
        double v = 12 + 243 * std::pow(band / (bands - 1.0), 0.85);
        lut.at<cv::Vec3b>(0, i) =
            cv::Vec3b(uchar(i), cv::saturate_cast<uchar>(i * saturationGain), uchar(clampByte(v)));
    }
    cv::LUT(hsv, lut, hsv);
    cv::cvtColor(hsv, picture, cv::COLOR_HSV2BGR);
}

// Clean outlines of a smoothed picture: 0 on a line, 255 elsewhere, without the speckle that
// texture (fur, gravel) would give.
cv::Mat outlines(const cv::Mat& smoothed, int block, double offset) {
    cv::Mat gray = luminance(smoothed), lines;
    cv::medianBlur(gray, gray, 7);
    cv::adaptiveThreshold(gray, lines, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, block | 1, offset);
    // On a black and white mask the median is a majority vote among nine pixels, so isolated dots
    // vanish while solid strokes remain.
    cv::medianBlur(lines, lines, 3);
    return lines;
}

// Thin pen lines (Canny) of a smoothed picture, at the full size: 0 on a line, 255 elsewhere.
cv::Mat penLines(const cv::Mat& smoothedSmall, cv::Size size, double low, double high) {
    // The grey picture is enlarged before the edge search; enlarging finished edges instead would
    // make them thick and blurred.
    cv::Mat gray = grow(luminance(smoothedSmall), size), edges;
    cv::Canny(gray, edges, low, high);
    cv::GaussianBlur(edges, edges, cv::Size(3, 3), 0.7);
    // Canny marks edges in white, while drawLines expects 0 on a line, hence the inversion.
    return 255 - edges;
}

// Noise smeared along the picture's own contours, swirling where it has none: brush strokes.
cv::Mat strokes(const cv::Mat& picture, std::uint64_t seed, int length, double swirl) {
    const int W = picture.cols, H = picture.rows;
    cv::RNG rng(seed ^ 0x737472'6f6b65ULL);
    cv::Mat noise(H, W, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat gray, gx, gy;
    cv::GaussianBlur(luminance(picture), gray, cv::Size(), 2.0);
    cv::Sobel(gray, gx, CV_32F, 1, 0, 3);
    cv::Sobel(gray, gy, CV_32F, 0, 1, 3);
    // Products of the gradients are averaged rather than the gradients themselves: on the two
    // sides of a thin line the gradients point opposite ways and would cancel, but their products
    // agree.
    cv::Mat jxx = gx.mul(gx), jyy = gy.mul(gy), jxy = gx.mul(gy);
    for (cv::Mat* m : {&jxx, &jyy, &jxy})
        cv::GaussianBlur(*m, *m, cv::Size(), 5.0);

    constexpr int directions = 6;
    std::array<cv::Mat, directions> smeared;
    for (int k = 0; k < directions; ++k) {
        double a = k * pi / directions;
        cv::Mat kernel = cv::Mat::zeros(length, length, CV_32F);
        cv::Point2d c(length / 2.0, length / 2.0), d(std::cos(a) * length / 2.0, std::sin(a) * length / 2.0);
        cv::line(kernel, c - d, c + d, cv::Scalar(1), 1, cv::LINE_AA);
        // The weights sum to 1, so smearing keeps the noise's mean level, near the 128 that
        // addTexture treats as neutral.
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(noise, smeared[std::size_t(k)], CV_8U, kernel);
    }
    double phase = rng.uniform(0.0, 2 * pi);
    cv::Mat out(H, W, CV_8UC1);
    for (int y = 0; y < H; ++y) {
        const float *xx = jxx.ptr<float>(y), *yy = jyy.ptr<float>(y), *xy = jxy.ptr<float>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < W; ++x) {
            // The half angle is the direction of strongest change, and the quarter turn makes it
            // run along the contour. At a vertical edge only xx is large, so the angle is 90
            // degrees, k is 3 and the vertical smear is chosen.
            double along = 0.5 * std::atan2(2 * xy[x], xx[x] - yy[x]) + pi / 2;
            double strength = std::sqrt((xx[x] - yy[x]) * (xx[x] - yy[x]) + 4 * xy[x] * xy[x]);
            double coherence = std::min(1.0, strength / 4000.0);
            // Where the contour is clear, coherence is 1 and this adds nothing; in flat areas a
            // slow wave turns the strokes, with a phase taken from the seed.
            along += (1 - coherence) * swirl * std::sin(x / 37.0 + y / 53.0 + phase) * pi;
            // Directions lie 30 degrees apart, and a stroke looks the same after half a turn, so
            // the index wraps at six. The remainder of a negative number is negative in C++, which
            // the next line corrects.
            int k = int(std::lround(along / (pi / directions))) % directions;
            if (k < 0) k += directions;
            o[x] = smeared[std::size_t(k)].ptr<uchar>(y)[x];
        }
    }
    return out;
}

// Adds a grey texture (128 neutral) to the picture's brightness, `amount` per grey level.
void addTexture(cv::Mat& picture, const cv::Mat& texture, double amount) {
    cv::Mat t = grow(texture, picture.size()), t16, t3, out;
    // Texture becomes a signed offset of amount * (texture - 128): at amount 0.4, a grey of 178
    // adds 20. The same offset goes to all three channels, so brightness changes without a tint of
    // its own.
    t.convertTo(t16, CV_16SC1, amount, -128.0 * amount);
    cv::merge(std::vector<cv::Mat>{t16, t16, t16}, t3);
    cv::add(picture, t3, out, cv::noArray(), CV_16SC3);
    out.convertTo(picture, CV_8UC3);
}

// Low-frequency blotches and fibre: paper or canvas under the paint.
cv::Mat paper(cv::Size size, std::uint64_t seed, double coarse, double fine) {
    cv::RNG rng(seed ^ 0x7061706572ULL);
    // The blotches are drawn at 1/24 of the size and enlarged, making them about 24 pixels across.
    // The minimum of 2 keeps tiny pictures from asking for an empty matrix.
    cv::Mat low(std::max(2, size.height / 24), std::max(2, size.width / 24), CV_32F), high(size, CV_32F);
    rng.fill(low, cv::RNG::NORMAL, 0, coarse);
    rng.fill(high, cv::RNG::NORMAL, 0, fine);
    cv::GaussianBlur(high, high, cv::Size(3, 3), 0.8);
    cv::Mat lowBig;
    cv::resize(low, lowBig, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat out;
    cv::Mat(lowBig + high + 128).convertTo(out, CV_8UC1);
    return out;
}

// --- the styles -------------------------------------------------------------------------------

void gradeNone(cv::Mat& p, std::uint64_t) {
    curves(p, [](int c, double x) { return sCurve(x, 0.25) * (c == 2 ? 1.02 : c == 0 ? 0.98 : 1.0); });
    saturation(p, 1.1);
}

void anime(cv::Mat& p, std::uint64_t) {
    cv::Mat small = shrink(p), flat;
    cv::bilateralFilter(small, flat, 9, 50, 7);
    // bilateralFilter cannot work in place, so the two passes swap buffers and the result ends in
    // small.
    cv::bilateralFilter(flat, small, 9, 50, 7);
    // Lines are taken before celShade, whose band borders would otherwise be traced as edges, and
    // drawn last, so that the brightening curve does not fade them.
    cv::Mat lines = penLines(small, p.size(), 30, 90);
    celShade(small, 6, 1.35);
    cv::medianBlur(small, small, 3);
    p = grow(small, p.size());
    curves(p, [](int, double x) { return std::pow(x, 0.9); });
    drawLines(p, lines, 25);
}

void vanGogh(cv::Mat& p, std::uint64_t seed) {
    cv::Mat small = shrink(p), smooth;
    cv::edgePreservingFilter(small, smooth, cv::RECURS_FILTER, 40, 0.5f);
    saturation(smooth, 1.5);
    gradientMap(smooth,
                {{0.0, {70, 25, 10}}, {0.4, {165, 95, 35}}, {0.7, {55, 185, 225}}, {1.0, {175, 240, 255}}},
                0.35);
    addTexture(smooth, strokes(smooth, seed, 13, 0.6), 0.4);
    p = grow(smooth, p.size());
    // The lines are found in the enlarged picture after the strokes were added, so strong stroke
    // edges can be inked as well. Ink 110 still lets 43 percent of the colour through.
    drawLines(p, inkLines(p, 11, 7), 110);
}

void analog(cv::Mat& p, std::uint64_t seed) {
    cv::GaussianBlur(p, p, cv::Size(), 0.7);
    // Lifted blacks, soft highlights; teal in the shadows, warmth in the highlights.
    curves(p, [](int c, double x) {
        // Green runs from 0.07 to 0.93. The channel terms split the ends: black becomes about blue
        // 28, green 18, red 13, while white ends near blue 230 and red 250.
        double y = 0.07 + 0.86 * sCurve(x, 0.35);
        if (c == 0) y += 0.04 * (1 - x) - 0.03 * x;
        if (c == 2) y += 0.05 * x - 0.02 * (1 - x);
        return y;
    });
    saturation(p, 0.85);
    bloom(p, 190, 18, 0.35, {0.6, 0.8, 1.0});
    vignette(p, 0.4);
    grain(p, seed, 9);
}

void cyberpunk(cv::Mat& p, std::uint64_t) {
    clarity(p, 24, 0.5);
    gradientMap(p,
                {{0.0, {30, 4, 12}},
                 {0.3, {130, 15, 110}},
                 {0.55, {190, 35, 250}},
                 {0.8, {255, 225, 40}},
                 {1.0, {255, 255, 235}}},
                0.72);
    cv::Mat small = shrink(p), edges;
    cv::Canny(luminance(small), edges, 60, 150);
    cv::dilate(edges, edges, cv::Mat());
    cv::GaussianBlur(edges, edges, cv::Size(), 2.0);
    cv::Mat glow;
    cv::cvtColor(edges, glow, cv::COLOR_GRAY2BGR);
    // Blue and most of the green are kept with little red, which turns the white edges cyan.
    glow = glow.mul(cv::Scalar(1.0, 0.85, 0.15));
    cv::addWeighted(p, 1, grow(glow, p.size()), 0.6, 0, p);
    bloom(p, 165, 26, 0.6, {1.0, 0.5, 1.0});
    // row() is a view of the picture's own pixels, so this darkens every third row in place. It
    // follows the glow steps, whose blur would otherwise smooth the rows away.
    for (int y = 0; y < p.rows; y += 3)
        p.row(y) *= 0.9;
}

void oilPainting(cv::Mat& p, std::uint64_t seed) {
    cv::Mat small = shrink(p), smooth;
    cv::edgePreservingFilter(small, smooth, cv::RECURS_FILTER, 60, 0.45f);
    posterise(smooth, 14);
    // Relief of the brush strokes, lit from the upper left.
    cv::Mat texture = strokes(smooth, seed, 11, 0.3), relief;
    cv::GaussianBlur(texture, texture, cv::Size(3, 3), 0.8);
    // The weights sum to zero, so flat areas yield only the added 128, which addTexture leaves
    // unchanged; slopes come out lighter or darker.
    cv::Mat kernel = (cv::Mat_<float>(3, 3) << -2, -1, 0, -1, 0, 1, 0, 1, 2);
    cv::filter2D(texture, relief, CV_8U, kernel, cv::Point(-1, -1), 128);
    addTexture(smooth, relief, 0.22);
    p = growWithDetail(smooth, p, 0.25);
    saturation(p, 1.18);
    curves(p, [](int c, double x) {
        // The sine is zero at black and white and peaks in the midtones, so only the middle warms:
        // at x = 0.5 red is 0.53 and blue 0.46.
        return sCurve(x, 0.2) + (c == 2 ? 0.03 : c == 0 ? -0.04 : 0) * std::sin(pi * x);
    });
    addTexture(p, paper(p.size(), seed, 1.5, 5), 0.6);
}

void vintage(cv::Mat& p, std::uint64_t seed) {
    cv::GaussianBlur(p, p, cv::Size(), 0.9);
    // Rows give the output and columns the input, both in blue, green, red order. A grey of 100
    // turns into about 94, 120, 135.
    cv::Mat sepia = (cv::Mat_<float>(3, 3) << 0.131, 0.534, 0.272, 0.168, 0.686, 0.349, 0.189, 0.769, 0.393);
    cv::Mat toned;
    cv::transform(p, toned, sepia);
    cv::addWeighted(p, 0.15, toned, 0.85, 0, p);
    curves(p, [](int, double x) { return 0.14 + 0.74 * sCurve(x, -0.1); });
    vignette(p, 0.6);
    grain(p, seed, 11);
    // Dust and hairline scratches, placed by the seed.
    cv::RNG rng(seed ^ 0x64757374ULL);
    // Marks are drawn on a copy and blended at 55 percent, which makes them translucent; elsewhere
    // both pictures are equal and the blend changes nothing.
    cv::Mat marks = p.clone();
    int scratches = 1 + rng.uniform(0, 3);
    for (int i = 0; i < scratches; ++i) {
        int x = rng.uniform(0, p.cols), y0 = rng.uniform(0, p.rows / 2),
            y1 = y0 + rng.uniform(p.rows / 4, p.rows);
        cv::line(marks, {x, y0}, {x + rng.uniform(-6, 7), y1}, cv::Scalar(205, 225, 235), 1, cv::LINE_AA);
    }
    int specks = 25 + rng.uniform(0, 25);
    for (int i = 0; i < specks; ++i)
        cv::circle(marks, {rng.uniform(0, p.cols), rng.uniform(0, p.rows)}, rng.uniform(1, 3),
                   rng.uniform(0, 2) ? cv::Scalar(40, 50, 60) : cv::Scalar(200, 220, 230), cv::FILLED,
                   cv::LINE_AA);
    cv::addWeighted(p, 0.45, marks, 0.55, 0, p);
}

void steampunk(cv::Mat& p, std::uint64_t seed) {
    cv::Mat small = shrink(p), detailed;
    cv::detailEnhance(small, detailed, 10, 0.15f);
    p = growWithDetail(detailed, p, 0.8);
    gradientMap(
        p, {{0.0, {10, 14, 28}}, {0.45, {35, 90, 165}}, {0.78, {85, 180, 228}}, {1.0, {200, 236, 250}}}, 0.8);
    // Contrast is raised after the palette is applied, so it also sharpens the recoloured tones.
    clarity(p, 10, 0.35);
    vignette(p, 0.55);
    grain(p, seed, 6);
}

void watercolor(cv::Mat& p, std::uint64_t seed) {
    cv::Mat small = shrink(p), wash;
    cv::edgePreservingFilter(small, wash, cv::RECURS_FILTER, 60, 0.4f);
    saturation(wash, 1.3);
    // Pigment bleeds into wet neighbours in blotches.
    cv::Mat bled;
    cv::GaussianBlur(wash, bled, cv::Size(), 3.0);
    cv::Mat blotch = paper(wash.size(), seed, 60, 0), blotch3;
    // Capping at 128 and scaling by 0.8 limits the mask to about 102, so the blurred wash never
    // supplies more than 40 percent of a pixel.
    cv::threshold(blotch, blotch, 128, 255, cv::THRESH_TRUNC);
    blotch *= 0.8;
    cv::GaussianBlur(blotch, blotch, cv::Size(), 6.0);
    cv::cvtColor(blotch, blotch3, cv::COLOR_GRAY2BGR);
    cv::Mat mix = wash.mul(cv::Scalar::all(255) - blotch3, 1.0 / 255) + bled.mul(blotch3, 1.0 / 255);
    // Pigment gathers where a wash ends: darker rims along colour changes.
    cv::Mat gray = luminance(mix), soft, rim;
    cv::GaussianBlur(gray, soft, cv::Size(), 2.5);
    cv::absdiff(gray, soft, rim);
    cv::Mat rimShade;
    // A larger difference makes a darker rim: 20 gives a mask of 155, which drawLines with ink 90
    // turns into about 75 percent brightness.
    cv::subtract(cv::Scalar::all(255), rim * 5, rimShade);
    cv::Mat pencil = outlines(wash, 13, 6);
    p = grow(mix, p.size());
    drawLines(p, grow(rimShade, p.size()), 90);
    // Paper: its grain everywhere, its white in the highlights.
    curves(p, [](int, double x) { return std::min(1.0, 0.07 + 0.97 * std::pow(x, 0.8)); });
    addTexture(p, paper(p.size(), seed, 4, 7), 1.0);
    drawLines(p, grow(pencil, p.size()), 215);
}

void postApocalyptic(cv::Mat& p, std::uint64_t seed) {
    cv::Mat small = shrink(p), detailed;
    cv::detailEnhance(small, detailed, 12, 0.2f);
    p = growWithDetail(detailed, p, 0.9);
    saturation(p, 0.45);
    gradientMap(p, {{0.0, {18, 22, 24}}, {0.5, {70, 108, 122}}, {1.0, {172, 214, 226}}}, 0.55);
    // Dust in the air, thicker towards the sky.
    cv::Mat haze(p.size(), CV_8UC3);
    // The dust adds about 38, 43 and 45 to blue, green and red in the top row and fades to almost
    // nothing at the bottom.
    for (int y = 0; y < p.rows; ++y)
        haze.row(y).setTo(cv::Scalar(150, 172, 180) * (0.25 * (1 - double(y) / p.rows)));
    cv::add(p, haze, p);
    curves(p, [](int, double x) { return sCurve(x, 0.45); });
    vignette(p, 0.65);
    grain(p, seed, 10);
}

void digitalArt(cv::Mat& p, std::uint64_t) {
    cv::Mat small = shrink(p), detailed, smooth;
    cv::detailEnhance(small, detailed, 12, 0.2f);
    cv::bilateralFilter(detailed, smooth, 7, 35, 5);
    p = growWithDetail(smooth, p, 0.35);
    saturation(p, 1.4);
    // Teal shadows, orange highlights: the cinematic grade of concept art.
    curves(p, [](int c, double x) {
        double y = sCurve(x, 0.35);
        // The squared weights confine the tint to the ends: blue gains 0.06 at black and loses
        // 0.05 at white, but moves by only 0.0025 at x = 0.5.
        if (c == 0) y += 0.06 * (1 - x) * (1 - x) - 0.05 * x * x;
        if (c == 2) y += 0.06 * x * x - 0.03 * (1 - x) * (1 - x);
        return y;
    });
    bloom(p, 180, 20, 0.45);
}

void synthwave(cv::Mat& p, std::uint64_t seed) {
    const int W = p.cols, H = p.rows;
    gradientMap(p,
                {{0.0, {45, 6, 28}},
                 {0.35, {125, 12, 112}},
                 {0.6, {150, 40, 245}},
                 {0.85, {60, 150, 255}},
                 {1.0, {170, 240, 255}}},
                0.85);
    cv::RNG rng(seed ^ 0x73796e7468ULL);
    cv::Mat overlay = cv::Mat::zeros(p.size(), CV_8UC3);
    // A striped sun sitting on the horizon, and a glowing grid running to it.
    const int horizon = int(H * 0.66);
    cv::Point sun(int(W * rng.uniform(0.3, 0.7)), horizon);
    int radius = int(std::min(W, H) * 0.24);
    for (int y = sun.y - radius; y < sun.y; ++y) {
        double t = double(sun.y - y) / radius;
        // t is 1 at the sun's top and falls towards the horizon, so the gaps widen downwards. With
        // radius 100, the row 26 above the horizon has a stripe of 4 and 26 % 12 = 2, so it is
        // left open; row 30 gives 6 and is drawn.
        int stripe = std::max(1, int(radius * 0.06 * (1 - t)));
        if ((sun.y - y) % (stripe * 3) < stripe && t < 0.55) continue;
        // Half the chord of the circle at this height: 95 for radius 100 and a row 30 above the
        // centre.
        int half = int(std::sqrt(std::max(0.0, double(radius) * radius - double(sun.y - y) * (sun.y - y))));
        cv::line(overlay, {sun.x - half, y}, {sun.x + half, y},
                 cv::Scalar(60 + 60 * (1 - t), 90 + 140 * t, 255), 1);
    }
    cv::Mat grid = cv::Mat::zeros(p.size(), CV_8UC3);
    const cv::Scalar lineColour(255, 60, 230);
    // The lines are W / 28 apart at the horizon and W / 3 apart at their ends below the picture,
    // which gives the perspective; the part outside is clipped.
    for (int i = -14; i <= 14; ++i)
        cv::line(grid, {W / 2 + i * W / 28, horizon}, {W / 2 + i * W / 3, H + H / 3}, lineColour, 2,
                 cv::LINE_AA);
    for (double z = 1; z < 40; z *= 1.35) {
        // The offset equals (H - horizon) * z / 10, so rows spread out towards the viewer. For H =
        // 900 the horizon is 594 and the first rows are 624, 635 and 649.
        int y = horizon + int((H - horizon) * (1.0 / (40 / z)) * 4);
        if (y >= H) break;
        cv::line(grid, {0, y}, {W, y}, lineColour, 2, cv::LINE_AA);
    }
    cv::line(grid, {0, horizon}, {W, horizon}, cv::Scalar(255, 200, 255), 2, cv::LINE_AA);
    cv::Mat glow;
    cv::GaussianBlur(grid, glow, cv::Size(), 4.0);
    cv::addWeighted(overlay, 0.55, grid, 0.9, 0, overlay);
    cv::addWeighted(overlay, 1, glow, 1.2, 0, overlay);
    // Saturating addition can only lighten the picture. The bloom comes after it, so the sun and
    // grid glow too.
    cv::add(p, overlay, p);
    bloom(p, 175, 24, 0.5, {1.0, 0.6, 1.0});
    for (int y = 0; y < H; y += 2)
        p.row(y) *= 0.93;
}

void illustration(cv::Mat& p, std::uint64_t seed) {
    cv::Mat small = shrink(p), flat, pencil, colourPencil;
    cv::bilateralFilter(small, flat, 9, 60, 9);
    cv::bilateralFilter(flat, small, 9, 60, 9);
    cv::pencilSketch(small, pencil, colourPencil, 40, 0.06f, 0.02f);
    // Taken from the smoothed copy before celShade flattens it, so band borders do not become pen
    // lines.
    cv::Mat lines = penLines(small, p.size(), 40, 110);
    celShade(small, 7, 1.4);
    p = grow(small, p.size());
    // Black is raised to about 26. The hatching and ink follow, so they keep their own darkness:
    // at most 16 percent for the hatching, far more for the pen lines.
    curves(p, [](int, double x) { return 0.1 + 0.9 * std::pow(x, 0.7); });
    // Hatching from the pencil pass, then crisp ink on paper.
    drawLines(p, grow(pencil, p.size()), 215);
    drawLines(p, lines, 40);
    addTexture(p, paper(p.size(), seed, 2, 3), 0.8);
}

// One function a treatment (Cloud/ArtStyle.h).
using Look = void (*)(cv::Mat& picture, std::uint64_t seed);
// Plain function pointers need one shared signature, so looks without randomness take a seed too
// and leave it unnamed. A new treatment needs a function and a row here.
constexpr TreatmentLook<Look> looks[] = {
    {cloud::ArtTreatment::none, gradeNone},
    {cloud::ArtTreatment::anime, anime},
    {cloud::ArtTreatment::vanGogh, vanGogh},
    {cloud::ArtTreatment::analog, analog},
    {cloud::ArtTreatment::cyberpunk, cyberpunk},
    {cloud::ArtTreatment::oilPainting, oilPainting},
    {cloud::ArtTreatment::vintage, vintage},
    {cloud::ArtTreatment::steampunk, steampunk},
    {cloud::ArtTreatment::watercolor, watercolor},
    {cloud::ArtTreatment::postApocalyptic, postApocalyptic},
    {cloud::ArtTreatment::digitalArt, digitalArt},
    {cloud::ArtTreatment::synthwave, synthwave},
    {cloud::ArtTreatment::illustration, illustration},
};
static_assert(coversEveryStyle(looks), "a style in Cloud/ArtStyle.h has no photographic look here");

} // namespace

// Other pixel types raise a cv::Exception, since the tables and pixel loops assume three bytes per
// pixel. Some looks write into the existing pixels and others assign a new matrix to the
// reference, so another Mat sharing the pixels may see some, all or none of the changes; clone
// first if the source must survive.
void stylise(cv::Mat& picture, cloud::ArtTreatment treatment, std::uint64_t seed) {
    CV_Assert(picture.type() == CV_8UC3);
    lookFor(looks, treatment)(picture, seed);
}

} // namespace server::photo
