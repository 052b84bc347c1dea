/*
 * Paints a picture from a parsed prompt with OpenCV drawing calls, in up to three passes over one
 * 8-bit BGR image changed in place. paintScene turns the prompt's words into a palette and a list
 * of shapes and draws them back to front. applyStyle then runs one look over those pixels, and
 * drawCaption writes text over the result, so it has to come last or the look would redraw the
 * letters. Randomness comes from Rng objects seeded from the arguments, so adding, removing or
 * reordering a draw changes the pictures that existing seeds give.
 */
#include "Server/generation/SketchPainter.h"

#include "Server/generation/SketchRenderer.h"
#include "Server/generation/TreatmentLooks.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace server::sketch {
namespace {

constexpr double pi = 3.14159265358979323846;

// Takes the hue in degrees, at any size or sign, and returns a Scalar in blue, green, red order on
// a 0 to 255 scale. For hsv(120, 1, 1), h is 2, c is 1, x is 0 and m is 0, so case 2 sets only
// green and the result is (0, 255, 0).
cv::Scalar hsv(double hueDegrees, double s, double v) {
    // The inner fmod keeps the sign of its argument, so 360 is added and the remainder taken
    // again. A hue of -15 becomes 345, and h becomes 5.75. This keeps h in [0, 6), which the
    // switch relies on; its default branch is the last sector, from 5 up to 6.
    double h = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0) / 60.0;
    s = std::clamp(s, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return cv::Scalar((b + m) * 255, (g + m) * 255, (r + m) * 255);
}

// Blends each channel linearly: t = 0 gives a and t = 1 gives b. t is not clamped, so callers keep
// it within 0 to 1.
cv::Scalar mix(const cv::Scalar& a, const cv::Scalar& b, double t) {
    return a * (1 - t) + b * t;
}

// A prompt word and the hue it sets, in the degrees hsv takes. Words are compared whole, which is
// why gold and golden both have a row.
struct ColorWord {
    std::string_view word;
    double hue;
};
constexpr ColorWord colorWords[] = {
    {"red", 0},      {"crimson", 350}, {"orange", 25},   {"yellow", 52}, {"gold", 45},   {"golden", 45},
    {"green", 120},  {"emerald", 145}, {"teal", 172},    {"cyan", 185},  {"blue", 220},  {"purple", 275},
    {"violet", 268}, {"pink", 325},    {"magenta", 305}, {"rainbow", 0}, {"sunset", 18}, {"fire", 12},
    {"ocean", 205},  {"sea", 200},     {"forest", 130},  {"lotus", 330}, {"neon", 300},  {"galaxy", 260},
};

// The order of these names has no effect on drawing; the ranks in paintScene decide what is
// painted first. A new motif needs a case in drawMotif, and a rank unless it belongs in the front
// layer.
enum class Motif { disc, mountains, waves, stars, buildings, flower, tree, figure, rings, blob };

// Ties a whole prompt word to a shape, so singular and plural need separate rows. A word may also
// stand in colorWords: lotus sets the hue to 330 and draws a flower.
struct MotifWord {
    std::string_view word;
    Motif motif;
};
constexpr MotifWord motifWords[] = {
    {"sun", Motif::disc},
    {"sunset", Motif::disc},
    {"sunrise", Motif::disc},
    {"sunshine", Motif::disc},
    {"sunburst", Motif::rings},
    {"moon", Motif::disc},
    {"planet", Motif::disc},
    {"orb", Motif::disc},
    {"apple", Motif::disc},
    {"coconut", Motif::disc},
    {"banana", Motif::blob},
    {"mountain", Motif::mountains},
    {"mountains", Motif::mountains},
    {"volcano", Motif::mountains},
    {"hill", Motif::mountains},
    {"landscape", Motif::mountains},
    {"desert", Motif::mountains},
    {"sea", Motif::waves},
    {"ocean", Motif::waves},
    {"water", Motif::waves},
    {"river", Motif::waves},
    {"ripples", Motif::waves},
    {"lake", Motif::waves},
    {"waves", Motif::waves},
    {"liquid", Motif::waves},
    {"star", Motif::stars},
    {"stars", Motif::stars},
    {"starry", Motif::stars},
    {"galaxy", Motif::stars},
    {"space", Motif::stars},
    {"universe", Motif::stars},
    {"night", Motif::stars},
    {"milkyway", Motif::stars},
    {"asteroid", Motif::stars},
    {"city", Motif::buildings},
    {"skyscrapers", Motif::buildings},
    {"tower", Motif::buildings},
    {"lighthouse", Motif::buildings},
    {"building", Motif::buildings},
    {"castle", Motif::buildings},
    {"street", Motif::buildings},
    {"futuristic", Motif::buildings},
    {"flower", Motif::flower},
    {"lotus", Motif::flower},
    {"rose", Motif::flower},
    {"garden", Motif::flower},
    {"blossom", Motif::flower},
    {"tree", Motif::tree},
    {"forest", Motif::tree},
    {"jungle", Motif::tree},
    {"cat", Motif::figure},
    {"tiger", Motif::figure},
    {"samurai", Motif::figure},
    {"astronaut", Motif::figure},
    {"cowboy", Motif::figure},
    {"portrait", Motif::figure},
    {"goddess", Motif::figure},
    {"person", Motif::figure},
    {"man", Motif::figure},
    {"woman", Motif::figure},
    {"unicorn", Motif::figure},
    {"alien", Motif::figure},
    {"superheros", Motif::figure},
    {"face", Motif::figure},
    {"abstract", Motif::rings},
    {"geometric", Motif::rings},
    {"cubism", Motif::rings},
    {"kaleidoscope", Motif::rings},
    {"pattern", Motif::rings},
    {"psychedelic", Motif::rings},
    {"circuits", Motif::rings},
    {"circuit", Motif::rings},
};

// Words that describe quality, not content, add nothing to the picture.
constexpr std::string_view fillerWords[] = {
    "a",      "an",        "the",      "of",       "in",         "on",        "and",    "with",
    "by",     "at",        "to",       "for",      "style",      "art",       "4k",     "8k",
    "hd",     "highly",    "detailed", "trending", "artstation", "render",    "octane", "unreal",
    "engine", "realistic", "sharp",    "focus",    "smooth",     "cinematic",
};

bool isFiller(const std::string& w) {
    return std::find(std::begin(fillerWords), std::end(fillerWords), w) != std::end(fillerWords);
}

// Derives every colour of the scene from one base hue. The hue starts from the subject hash, so a
// prompt that names no colour still gets a repeatable one, and a word from colorWords replaces it.
// This uses the first draws of paintScene's generator, ahead of the horizon.
Palette makePalette(const ParsedPrompt& prompt, Rng& rng) {
    double hue = double(prompt.subjectHash % 360);
    bool colorNamed = false, dark = false;
    for (const auto& w : prompt.words) {
        for (const auto& c : colorWords)
            if (!colorNamed && c.word == w) {
                // The first colour word in prompt order wins, because colorNamed blocks later
                // ones: "blue red" gives 220. The outer loop still runs to the end, since a dark
                // word may follow.
                hue = c.hue;
                colorNamed = true;
            }
        if (w == "night" || w == "dark" || w == "space" || w == "galaxy" || w == "scary" || w == "stormy")
            dark = true;
    }
    Palette p;
    p.hue = hue;
    int scheme = rng.below(3); // analogous, complementary, triadic
    double spread = scheme == 0 ? 35 : scheme == 1 ? 180 : 120;
    // Sky brightness depends on the dark flag. By day the top is 0.85 * 0.75, about 0.64, and the
    // bottom 0.95; in the dark they are about 0.19 and 0.35. Either way the sky lightens towards
    // the horizon.
    double skyV = dark ? 0.25 : 0.85;
    p.skyTop = hsv(hue + spread * 0.5, dark ? 0.7 : 0.45, skyV * 0.75);
    p.skyBottom = hsv(hue - 15, dark ? 0.6 : 0.35, std::min(1.0, skyV + 0.1));
    p.ground = hsv(hue + spread, 0.55, dark ? 0.18 : 0.45);
    // Ink takes the opposite hue and the opposite brightness to the scene, bright in the dark and
    // nearly black by day, so that figures and trunks stand out from what is behind them.
    p.ink = hsv(hue + 180, 0.5, dark ? 0.85 : 0.15);
    // The accents sit at -1.5, -0.5, 0.5 and 1.5 times the spread around the base hue, each
    // shifted by up to 10 degrees. With hue 220 and spread 35 the centres are 167.5, 202.5, 237.5
    // and 272.5.
    for (int i = 0; i < 4; ++i)
        p.accents[i] = hsv(hue + spread * (i - 1.5) + rng.range(-10, 10), 0.75, 0.95);
    return p;
}

// Looks the word up in motifWords and, failing that, picks a shape from its hash, so an unknown
// word gets the same shape each time.
Motif motifFor(const std::string& word) {
    for (const auto& m : motifWords)
        if (m.word == word) return m.motif;
    // Remainders 3, 4 and 5 all fall to blob, making it the commonest result for unknown words.
    // The fallback cannot return figure, so skipFigures in paintScene affects only words listed in
    // the table.
    switch (fnv1a(word) % 6) {
    case 0:
        return Motif::rings;
    case 1:
        return Motif::disc;
    case 2:
        return Motif::flower;
    default:
        return Motif::blob;
    }
}

// Rounds to the nearest pixel instead of cutting off the fraction, which would pull negative
// coordinates towards zero. Points may lie outside the image, as OpenCV's drawing calls clip them.
cv::Point P(double x, double y) {
    return {int(std::lround(x)), int(std::lround(y))};
}

// Draws one motif straight into img. Sizes follow the shorter side S and positions follow W and H,
// so a shape keeps its proportions in wide and tall pictures. The horizon is a y coordinate in
// pixels shared by all motifs of a scene, which lets mountains, trees and buildings stand on the
// same ground.
void drawMotif(cv::Mat& img, Motif motif, Rng& rng, const Palette& pal, double horizon) {
    const double W = img.cols, H = img.rows, S = std::min(W, H);
    const cv::Scalar accent = pal.accents[rng.below(4)];
    switch (motif) {
    case Motif::disc: {
        double r = S * rng.range(0.08, 0.16);
        cv::Point c = P(rng.range(0.15, 0.85) * W, rng.range(0.15, 0.45) * H);
        // The halo goes from the largest circle to the smallest, because each one covers the
        // middle of the last. With r = 40 the radii are 80, 70, 60 and 50, and the share of accent
        // rises through 0.15, 0.3, 0.45 and 0.6 before the solid disc is drawn.
        for (int i = 4; i >= 1; --i)
            cv::circle(img, c, int(r * (1 + i * 0.25)), mix(pal.skyBottom, accent, 0.15 * (5 - i)),
                       cv::FILLED, cv::LINE_AA);
        cv::circle(img, c, int(r), accent, cv::FILLED, cv::LINE_AA);
        break;
    }
    case Motif::mountains: {
        // The outline starts and ends in the bottom corners, so the fill covers everything beneath
        // the ridge.
        std::vector<cv::Point> ridge{P(0, H)};
        double y = horizon - S * rng.range(0.05, 0.2);
        int peaks = 3 + rng.below(4);
        for (int i = 0; i <= peaks * 2; ++i) {
            double x = W * i / (peaks * 2.0);
            // Odd points are peaks, 15 to 40 percent of S above the horizon, and even points are
            // valleys close to it. Three peaks give seven points, W / 6 apart, with a valley at
            // either end.
            double h = (i % 2) ? horizon - S * rng.range(0.15, 0.4) : horizon - S * rng.range(0.0, 0.08);
            ridge.push_back(P(x, i == 0 ? y : h));
        }
        ridge.push_back(P(W, H));
        cv::fillPoly(img, std::vector<std::vector<cv::Point>>{ridge}, mix(pal.ground, pal.ink, 0.3),
                     cv::LINE_AA);
        break;
    }
    case Motif::waves: {
        // Water starts at the horizon but no higher than 55 percent of the way down. Each of the
        // seven bands is filled to the bottom edge, so a nearer band paints over the lower part of
        // those before it and no gaps open between crests.
        double top = std::max(horizon, H * 0.55);
        for (int band = 0; band < 7; ++band) {
            std::vector<cv::Point> wave;
            // Nearer bands get taller waves: the amplitude grows from 1.5 percent of S in the
            // first band to 4.2 percent in the last, since 1 + 6 * 0.3 is 2.8.
            double y0 = top + (H - top) * band / 7.0, amp = S * 0.015 * (1 + band * 0.3);
            double freq = rng.range(2, 5) * 2 * pi / W, phase = rng.range(0, 2 * pi);
            for (int x = 0; x <= int(W); x += std::max(2, int(W / 128)))
                wave.push_back(P(x, y0 + amp * std::sin(freq * x + phase)));
            wave.push_back(P(W, H));
            wave.push_back(P(0, H));
            cv::fillPoly(img, std::vector<std::vector<cv::Point>>{wave},
                         mix(accent, pal.ground, 0.15 + band * 0.1), cv::LINE_AA);
        }
        break;
    }
    case Motif::stars: {
        // The count follows the area, so density stays the same: 60 stars at 512 by 512 and 240 at
        // 1024 by 1024. A 64 by 64 picture gets none, because 0.94 is cut to 0.
        int n = int(60 * W * H / (512.0 * 512.0));
        for (int i = 0; i < n; ++i) {
            cv::Point c = P(rng.uniform() * W, rng.uniform() * horizon);
            int r = std::max(1, int(S / 512 * rng.range(0.5, 2.5)));
            cv::circle(img, c, r, mix(cv::Scalar(255, 255, 255), accent, rng.range(0, 0.5)), cv::FILLED,
                       cv::LINE_AA);
        }
        break;
    }
    case Motif::buildings: {
        int n = 5 + rng.below(6);
        for (int i = 0; i < n; ++i) {
            double bw = W * rng.range(0.06, 0.14), bx = rng.uniform() * (W - bw);
            // by is the roof line, measured up from a foot slightly below the horizon. The body is
            // nevertheless filled to the bottom of the image, so buildings never appear to float.
            double bh = S * rng.range(0.2, 0.55), by = horizon + S * 0.05 - bh;
            cv::Scalar body = mix(pal.ink, pal.ground, rng.range(0.1, 0.5));
            cv::rectangle(img, P(bx, by), P(bx + bw, H), body, cv::FILLED, cv::LINE_AA);
            // Windows are spaced by step, which has a floor of 4 pixels so that small pictures
            // don't get sub-pixel windows. With S = 1024 the step is 16: windows are 9.6 by 12.8
            // and repeat every 22.4 across and 25.6 down. The loops stop at the horizon and at the
            // right wall.
            double step = std::max(4.0, S / 64);
            for (double wy = by + step; wy < horizon; wy += step * 1.6)
                for (double wx = bx + step * 0.5; wx + step * 0.5 < bx + bw; wx += step * 1.4)
                    if (rng.uniform() < 0.55)
                        cv::rectangle(img, P(wx, wy), P(wx + step * 0.6, wy + step * 0.8), accent,
                                      cv::FILLED);
        }
        break;
    }
    case Motif::flower: {
        cv::Point c = P(rng.range(0.25, 0.75) * W, rng.range(0.45, 0.75) * H);
        double r = S * rng.range(0.08, 0.15);
        int petals = 5 + rng.below(4);
        double turn = rng.range(0, pi);
        for (int i = 0; i < petals; ++i) {
            // Each petal is an ellipse centred r away from the heart and turned along its own
            // direction. Its half length is also r, so it reaches from the heart to 2r. std::cos
            // wants radians, while cv::ellipse wants degrees. The heart is drawn afterwards to
            // cover the place where the petals meet.
            double a = turn + 2 * pi * i / petals;
            cv::ellipse(img, P(c.x + std::cos(a) * r, c.y + std::sin(a) * r), cv::Size(int(r), int(r * 0.45)),
                        a * 180 / pi, 0, 360, mix(accent, cv::Scalar(255, 255, 255), 0.2), cv::FILLED,
                        cv::LINE_AA);
        }
        cv::circle(img, c, int(r * 0.4), pal.accents[(rng.below(4))], cv::FILLED, cv::LINE_AA);
        break;
    }
    case Motif::tree: {
        int n = 2 + rng.below(4);
        for (int i = 0; i < n; ++i) {
            double x = rng.uniform() * W, h = S * rng.range(0.2, 0.4);
            cv::line(img, P(x, horizon + S * 0.05), P(x, horizon - h * 0.5), pal.ink,
                     std::max(2, int(S / 80)), cv::LINE_AA);
            // The crown reaches from 0.25h to 0.95h above the horizon and the trunk ends at 0.5h,
            // so drawing the crown second hides the trunk's top.
            cv::circle(img, P(x, horizon - h * 0.6), int(h * 0.35), mix(pal.ground, accent, 0.4), cv::FILLED,
                       cv::LINE_AA);
        }
        break;
    }
    case Motif::figure: {
        double x = rng.range(0.35, 0.65) * W, h = S * rng.range(0.35, 0.5);
        double base = std::min(H, horizon + S * 0.1);
        // Measured up from base, the body ends at 0.65h and the head begins at 0.64h, so the two
        // just overlap. Changing one of these factors alone can part the head from the body.
        cv::ellipse(img, P(x, base - h * 0.3), cv::Size(int(h * 0.25), int(h * 0.35)), 0, 0, 360, pal.ink,
                    cv::FILLED, cv::LINE_AA);
        cv::circle(img, P(x, base - h * 0.8), int(h * 0.16), pal.ink, cv::FILLED, cv::LINE_AA);
        cv::circle(img, P(x, base - h * 0.8), int(h * 0.16), accent, std::max(1, int(S / 200)), cv::LINE_AA);
        break;
    }
    case Motif::rings: {
        cv::Point c = P(rng.range(0.2, 0.8) * W, rng.range(0.2, 0.7) * H);
        int n = 4 + rng.below(5);
        // Radii are 5 percent of S apart and lines about S / 90 wide, so the background shows
        // between the rings. The random 0 or 1 added to the index varies the order of the colours.
        for (int i = n; i >= 1; --i)
            cv::circle(img, c, int(S * 0.05 * i), pal.accents[(i + rng.below(2)) % 4],
                       std::max(2, int(S / 90)), cv::LINE_AA);
        break;
    }
    case Motif::blob: {
        cv::Point2d c(rng.range(0.2, 0.8) * W, rng.range(0.25, 0.75) * H);
        double r = S * rng.range(0.07, 0.16);
        std::vector<cv::Point> outline;
        double k1 = rng.range(0.1, 0.3), k2 = rng.range(0.05, 0.2), ph = rng.range(0, 2 * pi);
        for (int i = 0; i < 48; ++i) {
            double a = 2 * pi * i / 48;
            // Two sine waves, with three and five lobes, bend the radius. k1 stays below about 0.3
            // and k2 below about 0.2, so the factor is never less than about 0.5 and the outline
            // cannot fold through its centre.
            double rr = r * (1 + k1 * std::sin(3 * a + ph) + k2 * std::cos(5 * a));
            outline.push_back(P(c.x + rr * std::cos(a), c.y + rr * std::sin(a)));
        }
        cv::fillPoly(img, std::vector<std::vector<cv::Point>>{outline}, accent, cv::LINE_AA);
        break;
    }
    }
}

// Fills a single-channel field with one independent draw per pixel. It uses signed 16-bit values
// because the noise goes below zero as well as above.
cv::Mat noiseField(cv::Size size, Rng& rng, double amplitude) {
    cv::Mat noise(size, CV_16SC1);
    for (int y = 0; y < size.height; ++y) {
        auto* row = noise.ptr<short>(y);
        for (int x = 0; x < size.width; ++x)
            row[x] = short((rng.uniform() * 2 - 1) * amplitude);
    }
    return noise;
}

// A wide Gaussian blur at reduced size: the result is smooth anyway, and a kernel of hundreds of
// taps at full size costs more than the rest of a picture.
cv::Mat blurWide(const cv::Mat& src, double sigma) {
    // The picture shrinks by this factor and sigma shrinks with it, so the blur covers the same
    // distance once enlarged. A sigma of 12.8 gives factor 4 and a blur of 3.2 on the small copy.
    // Below a sigma of 6 the factor is 1 and the blur runs at full size.
    int factor = std::clamp(int(sigma / 3), 1, 8);
    if (factor == 1) {
        cv::Mat out;
        cv::GaussianBlur(src, out, cv::Size(), sigma);
        return out;
    }
    cv::Mat small, out;
    cv::resize(src, small, cv::Size(std::max(1, src.cols / factor), std::max(1, src.rows / factor)), 0, 0,
               cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(), sigma / factor);
    cv::resize(small, out, src.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

// Adds the same value to blue, green and red, which gives grey grain without colour speckles. The
// sum is made in signed 16 bits so that negative noise can darken, and the conversion back clips
// to 0 to 255.
void addNoise(cv::Mat& img, Rng& rng, double amplitude) {
    cv::Mat noise = noiseField(img.size(), rng, amplitude), noise3, img16;
    cv::merge(std::vector<cv::Mat>{noise, noise, noise}, noise3);
    img.convertTo(img16, CV_16SC3);
    img16 += noise3;
    img16.convertTo(img, CV_8UC3);
}

void vignette(cv::Mat& img, double strength) {
    // The falloff is smooth: computed on a small grid and enlarged; 8-bit throughout.
    cv::Mat small(64, 64, CV_8UC3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Maps the pixel centre to -1 to 1 on both axes, so the darkening follows the
            // picture's proportions. At a corner the squares add up to about 1.94; with strength
            // 0.55 the mask there is about 119, less than half brightness.
            double dx = (x + 0.5) / 32 - 1, dy = (y + 0.5) / 32 - 1;
            auto v = cv::saturate_cast<uchar>(255 * (1 - strength * (dx * dx + dy * dy) / 2));
            small.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
        }
    cv::Mat mask;
    cv::resize(small, mask, img.size(), 0, 0, cv::INTER_LINEAR);
    // The mask holds a factor scaled to 255, so the product is divided by 255 and a mask value of
    // 255 leaves a pixel as it was.
    cv::multiply(img, mask, img, 1 / 255.0);
}

// Rows give the new blue, green and red, in that order, and columns take the old ones in the same
// order. The offset becomes the fourth column and is added in 0 to 255 units.
void applyColorMatrix(cv::Mat& img, const cv::Matx33f& m, cv::Scalar offset = {}) {
    cv::Matx34f affine(m(0, 0), m(0, 1), m(0, 2), float(offset[0]), m(1, 0), m(1, 1), m(1, 2),
                       float(offset[1]), m(2, 0), m(2, 1), m(2, 2), float(offset[2]));
    cv::transform(img, img, affine); // 8-bit in and out, saturated
}

// Scales saturation and brightness in HSV and leaves the hue plane alone. The conversions clip at
// 255, so strong factors flatten colours that are already vivid.
void saturate(cv::Mat& img, double factor, double valueFactor = 1.0) {
    cv::Mat hsvImg;
    cv::cvtColor(img, hsvImg, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> ch;
    cv::split(hsvImg, ch);
    ch[1].convertTo(ch[1], CV_8U, factor);
    ch[2].convertTo(ch[2], CV_8U, valueFactor);
    cv::merge(ch, hsvImg);
    cv::cvtColor(hsvImg, img, cv::COLOR_HSV2BGR);
}

// Rounds each channel on its own to one of a few evenly spaced values. levels must be at least 2,
// as the step divides by levels - 1. With 4 levels the step is 85, so 100 becomes (100 + 42) / 85
// * 85 = 85. With 3 levels the step is 127, and white comes out as 254.
void posterize(cv::Mat& img, int levels) {
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        int step = 255 / (levels - 1);
        lut.at<uchar>(i) = uchar(std::min(255, ((i + step / 2) / step) * step));
    }
    cv::LUT(img, lut, img);
}

// Returns an 8-bit mask, nonzero on edges, that callers hand to setTo to paint the lines. Canny's
// own lines are one pixel wide, so a larger thickness is made by dilation.
cv::Mat edges(const cv::Mat& img, double lo, double hi, int thickness) {
    cv::Mat gray, e;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    cv::Canny(gray, e, lo, hi);
    if (thickness > 1)
        cv::dilate(e, e, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(thickness, thickness)));
    return e;
}

// Short strokes following a swirling flow, coloured from the picture underneath.
void brushStrokes(cv::Mat& img, Rng& rng, double step, double length, int thickness, double swirl,
                  double jitter) {
    // Colours are read from this copy; reading img would pick up strokes already laid down and
    // smear them along.
    cv::Mat source = img.clone();
    const double f1 = rng.range(3, 6) / img.cols, f2 = rng.range(3, 6) / img.rows;
    for (double y = 0; y < img.rows; y += step)
        for (double x = 0; x < img.cols; x += step) {
            double px = x + rng.range(-jitter, jitter) * step, py = y + rng.range(-jitter, jitter) * step;
            // Jitter can push a stroke's centre outside the picture, where reading a pixel would
            // be out of bounds. Only the sample position is clamped; the stroke keeps its true
            // place and is clipped when drawn.
            int sx = std::clamp(int(px), 0, img.cols - 1), sy = std::clamp(int(py), 0, img.rows - 1);
            cv::Vec3b c = source.at<cv::Vec3b>(sy, sx);
            // The angle comes from slow waves across the width and height, so neighbouring strokes
            // run nearly parallel and turn together. swirl sets how far they turn, in radians, and
            // the small random term roughens them.
            double a =
                swirl * (std::sin(px * f1 * 2 * pi) + std::cos(py * f2 * 2 * pi)) + rng.range(-0.3, 0.3);
            double dx = std::cos(a) * length / 2, dy = std::sin(a) * length / 2;
            double shade = rng.range(0.85, 1.15);
            cv::Scalar color(std::min(255.0, c[0] * shade), std::min(255.0, c[1] * shade),
                             std::min(255.0, c[2] * shade));
            cv::line(img, P(px - dx, py - dy), P(px + dx, py + dy), color, thickness, cv::LINE_AA);
        }
}

void drawGear(cv::Mat& img, cv::Point c, double r, const cv::Scalar& color, double turn) {
    int teeth = 12;
    std::vector<cv::Point> outline;
    for (int i = 0; i < teeth * 4; ++i) {
        double a = turn + 2 * pi * i / (teeth * 4);
        // Each tooth takes four of the 48 outline points, two on the outer radius and two at 0.82
        // of it, which makes blunt teeth with flat gaps between.
        double rr = (i % 4 < 2) ? r : r * 0.82;
        outline.push_back(P(c.x + rr * std::cos(a), c.y + rr * std::sin(a)));
    }
    cv::fillPoly(img, std::vector<std::vector<cv::Point>>{outline}, color, cv::LINE_AA);
    cv::circle(img, c, int(r * 0.55), color * 0.6, std::max(2, int(r / 10)), cv::LINE_AA);
    cv::circle(img, c, int(r * 0.18), color * 0.4, cv::FILLED, cv::LINE_AA);
}

// Covers the image with a jittered grid, splits every cell into two triangles and fills each with
// the one colour found at its centre in a copy of the picture.
void lowPoly(cv::Mat& img, Rng& rng) {
    cv::Mat source = img.clone();
    double cell = std::min(img.cols, img.rows) / 14.0;
    // One more node than cells is needed to close the last cell. At 896 by 448 the cell is 32 and
    // the grid has 29 by 15 nodes.
    int nx = int(std::ceil(img.cols / cell)) + 1, ny = int(std::ceil(img.rows / cell)) + 1;
    std::vector<cv::Point2d> grid(std::size_t(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Border nodes do not move away from their edge, so the mesh still reaches all sides.
            // Inner nodes shift by at most 0.35 of a cell, so two neighbours close in by at most
            // 0.7 and cannot change places.
            double jx = (i == 0 || i == nx - 1) ? 0 : rng.range(-0.35, 0.35) * cell;
            double jy = (j == 0 || j == ny - 1) ? 0 : rng.range(-0.35, 0.35) * cell;
            grid[std::size_t(j) * nx + i] = {i * cell + jx, j * cell + jy};
        }
    auto fillTri = [&](cv::Point2d a, cv::Point2d b, cv::Point2d c) {
        cv::Point2d m = (a + b + c) / 3;
        int sx = std::clamp(int(m.x), 0, img.cols - 1), sy = std::clamp(int(m.y), 0, img.rows - 1);
        cv::Vec3b col = source.at<cv::Vec3b>(sy, sx);
        std::vector<cv::Point> tri{P(a.x, a.y), P(b.x, b.y), P(c.x, c.y)};
        cv::fillConvexPoly(img, tri, cv::Scalar(col[0], col[1], col[2]), cv::LINE_AA);
    };
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            auto g = [&](int a, int b) { return grid[std::size_t(b) * nx + a]; };
            // The two triangles share the diagonal from the top right node to the bottom left one,
            // so together they fill the cell.
            fillTri(g(i, j), g(i + 1, j), g(i, j + 1));
            fillTri(g(i + 1, j), g(i + 1, j + 1), g(i, j + 1));
        }
}

// Keeps channel values above 150, blurs them widely and adds them back. Only bright areas spread
// light, and the sum clips at 255.
void glow(cv::Mat& img, double sigma, double amount) {
    cv::Mat bright;
    cv::threshold(img, bright, 150, 255, cv::THRESH_TOZERO);
    cv::Mat blurred = blurWide(bright, sigma);
    cv::addWeighted(img, 1.0, blurred, amount, 0, img);
}

} // namespace

// Paints the background and then the motifs over the whole image, so the old contents don't
// matter. The same prompt, seed, size and skipFigures repeat the same picture. If skipFigures
// removes every motif, only sky and ground remain.
void paintScene(cv::Mat& img, const ParsedPrompt& prompt, std::uint64_t seed, bool skipFigures) {
    // Multiplying by a large odd constant spreads small seeds over all 64 bits, so seeds 1 and 2
    // differ in far more than their lowest bits when mixed with the subject hash.
    Rng rng(prompt.subjectHash ^ (seed * 0x9e3779b97f4a7c15ULL));
    Palette pal = makePalette(prompt, rng);
    const int H = img.rows;
    double horizon = H * rng.range(0.5, 0.72);

    // Sky and ground: gradients drawn row by row.
    for (int y = 0; y < H; ++y) {
        cv::Scalar c = y < horizon
                           ? mix(pal.skyTop, pal.skyBottom, y / horizon)
                           : mix(pal.ground, pal.ground * 0.6, (y - horizon) / std::max(1.0, H - horizon));
        img.row(y).setTo(c);
    }

    std::vector<std::string> subjects;
    for (const auto& w : prompt.words)
        if (!isFiller(w) && std::find(subjects.begin(), subjects.end(), w) == subjects.end())
            subjects.push_back(w);
    // With no usable words, two made-up subjects take their shapes from motifFor's hash; seed % 7
    // lets that shape differ between seeds.
    if (subjects.empty()) subjects = {"blob" + std::to_string(seed % 7), "rings"};
    // The limit keeps the first seven distinct words in prompt order, before figures are skipped,
    // so a skipped figure does not make room for an eighth word.
    if (subjects.size() > 7) subjects.resize(7);

    // Backdrops first (stars, mountains, water), then things standing in front of them.
    std::vector<Motif> motifs;
    for (const auto& w : subjects) {
        Motif m = motifFor(w);
        if (skipFigures && m == Motif::figure) continue;
        motifs.push_back(m);
    }
    // The sort has to be stable so that motifs of equal rank, such as flowers and figures, stay in
    // prompt order.
    std::stable_sort(motifs.begin(), motifs.end(), [](Motif a, Motif b) {
        auto rank = [](Motif m) {
            switch (m) {
            case Motif::stars:
                return 0;
            case Motif::disc:
                return 1;
            case Motif::mountains:
                return 2;
            case Motif::waves:
                return 3;
            case Motif::buildings:
                return 4;
            case Motif::tree:
                return 5;
            default:
                return 6;
            }
        };
        return rank(a) < rank(b);
    });
    for (Motif m : motifs) {
        // Each motif gets its own generator, started by a single draw from the main one. Changing
        // how many numbers one motif uses therefore leaves the later motifs as they were.
        Rng motifRng(rng.next());
        drawMotif(img, m, motifRng, pal, horizon);
    }
}

namespace {

// The looks, one a treatment (Cloud/ArtStyle.h). Each draws over the painted scene in place; `S` is
// the shorter side, which the sizes of strokes, dots and lines follow.
using Look = void (*)(cv::Mat& img, Rng& rng, double S);

void plain(cv::Mat& img, Rng&, double S) {
    // The plain sketch: pencil outlines over softened colour.
    cv::Mat e = edges(img, 40, 120, 1);
    // The edges were taken before this blur, so the pencil lines follow the sharp shapes while the
    // colour beneath softens.
    cv::GaussianBlur(img, img, cv::Size(), S / 400);
    img.setTo(cv::Scalar(40, 40, 40), e);
}

// Edges are found after posterizing, so the dark lines also follow the borders between flat colour
// areas.
void anime(cv::Mat& img, Rng&, double S) {
    cv::GaussianBlur(img, img, cv::Size(), S / 300);
    saturate(img, 1.5, 1.1);
    posterize(img, 4);
    cv::Mat e = edges(img, 50, 150, std::max(2, int(S / 220)));
    img.setTo(cv::Scalar(20, 15, 25), e);
}

void vanGogh(cv::Mat& img, Rng& rng, double S) {
    applyColorMatrix(img, cv::Matx33f(1.1f, 0, 0, 0, 1.0f, 0, 0, 0, 0.95f), cv::Scalar(10, 10, 0));
    saturate(img, 1.4);
    // A finer pass goes first, then longer strokes on a wider grid. The second pass samples the
    // first one's result, and its gaps let the fine strokes show.
    brushStrokes(img, rng, S / 110, S / 30, std::max(2, int(S / 170)), 1.4, 0.4);
    brushStrokes(img, rng, S / 70, S / 22, std::max(2, int(S / 200)), 1.4, 0.5);
}

void analog(cv::Mat& img, Rng& rng, double S) {
    applyColorMatrix(img, cv::Matx33f(0.85f, 0.05f, 0, 0, 0.95f, 0.05f, 0.05f, 0.1f, 0.95f),
                     cv::Scalar(18, 22, 30));
    cv::GaussianBlur(img, img, cv::Size(), S / 500);
    addNoise(img, rng, 22);
    vignette(img, 0.55);
    // A light leak along one edge.
    cv::Mat leak(img.size(), CV_8UC3, cv::Scalar(0, 0, 0));
    cv::circle(leak, P(img.cols * (rng.uniform() < 0.5 ? 0.0 : 1.0), img.rows * rng.range(0.2, 0.8)),
               int(S * 0.35), cv::Scalar(40, 110, 255), cv::FILLED);
    // The disc is centred on the left or right border, so at least half of it falls outside;
    // blurring turns the rest into a soft orange glow that is added as light.
    leak = blurWide(leak, S / 10);
    cv::add(img, leak * 0.6, img);
}

// Replaces all colour by a ramp over brightness: dark plum at 0, magenta at the middle and cyan at
// 255. Lines and glow come next, and the dark scan lines come last so the glow cannot soften them.
void cyberpunk(cv::Mat& img, Rng&, double S) {
    cv::Mat gray;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        double t = i / 255.0;
        cv::Scalar c = t < 0.5 ? mix(cv::Scalar(40, 5, 20), cv::Scalar(220, 20, 230), t * 2)
                               : mix(cv::Scalar(220, 20, 230), cv::Scalar(255, 255, 60), (t - 0.5) * 2);
        lut.at<cv::Vec3b>(i) = cv::Vec3b(uchar(c[0]), uchar(c[1]), uchar(c[2]));
    }
    cv::Mat gray3;
    // A three-channel table needs a three-channel source, so the grey is repeated in each channel
    // and each copy looks up its own colour component.
    cv::cvtColor(gray, gray3, cv::COLOR_GRAY2BGR);
    cv::LUT(gray3, lut, img);
    cv::Mat e = edges(img, 40, 120, 1);
    img.setTo(cv::Scalar(255, 255, 120), e);
    glow(img, S / 60, 0.8);
    int gap = std::max(3, int(S / 170));
    for (int y = 0; y < img.rows; y += gap)
        img.row(y) *= 0.55;
}

void oilPainting(cv::Mat& img, Rng& rng, double S) {
    // The median filter needs an odd size, which 2n + 1 ensures: S = 1000 gives 11.
    cv::medianBlur(img, img, 2 * std::max(1, int(S / 200)) + 1);
    brushStrokes(img, rng, S / 55, S / 18, std::max(4, int(S / 45)), 0.6, 0.5);
    // Impasto: light falling from the upper left on the paint's relief.
    cv::Mat gray, relief;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    cv::Mat kernel = (cv::Mat_<float>(3, 3) << -2, -1, 0, -1, 1, 1, 0, 1, 2);
    // The result is kept in signed 16 bits because one side of a slope comes out negative. The
    // kernel sums to 1, so flat paint of grey 200 stays 200, becomes 50 after scaling and adds 11
    // in the blend.
    cv::filter2D(gray, relief, CV_16S, kernel);
    cv::Mat relief8;
    relief.convertTo(relief8, CV_8U, 0.25, 0);
    cv::Mat relief3;
    cv::cvtColor(relief8, relief3, cv::COLOR_GRAY2BGR);
    cv::addWeighted(img, 0.88, relief3, 0.22, 0, img);
    saturate(img, 1.2);
}

void vintage(cv::Mat& img, Rng& rng, double) {
    applyColorMatrix(img,
                     cv::Matx33f(0.131f, 0.534f, 0.272f, 0.168f, 0.686f, 0.349f, 0.189f, 0.769f, 0.393f));
    // Squeezes the range to 45 to 236, so blacks turn milky and whites dull, as on a faded print.
    // The grain comes afterwards and keeps its full contrast.
    img.convertTo(img, CV_8UC3, 0.75, 45);
    addNoise(img, rng, 14);
    for (int i = 0; i < 6 + rng.below(6); ++i) {
        int x = rng.below(img.cols);
        cv::line(img, P(x, 0), P(x + rng.range(-8, 8), img.rows), cv::Scalar(200, 220, 230), 1, cv::LINE_AA);
    }
    vignette(img, 0.7);
}

void steampunk(cv::Mat& img, Rng& rng, double S) {
    applyColorMatrix(img, cv::Matx33f(0.1f, 0.3f, 0.15f, 0.2f, 0.5f, 0.25f, 0.3f, 0.6f, 0.4f),
                     cv::Scalar(0, 10, 25));
    // Gears are drawn after the brown tint so that they keep their own brass colours, and before
    // the edge pass so that they get the same dark outlines as the scene.
    int gears = 3 + rng.below(3);
    for (int i = 0; i < gears; ++i) {
        double r = S * rng.range(0.08, 0.2);
        cv::Point c = P(rng.uniform() * img.cols, rng.uniform() * img.rows);
        drawGear(img, c, r, mix(cv::Scalar(40, 120, 180), cv::Scalar(60, 170, 220), rng.uniform()),
                 rng.range(0, pi));
    }
    cv::Mat e = edges(img, 60, 160, 2);
    img.setTo(cv::Scalar(15, 30, 45), e);
    vignette(img, 0.8);
}

void watercolor(cv::Mat& img, Rng& rng, double S) {
    cv::Mat soft, wide;
    cv::GaussianBlur(img, soft, cv::Size(), S / 120);
    wide = blurWide(img, S / 40);
    // Pigment pools at the edges of washes: darken where the fine blur differs from the wide one.
    cv::Mat diff;
    cv::absdiff(soft, wide, diff);
    cv::subtract(soft, diff * 0.6, img);
    img.convertTo(img, CV_8UC3, 0.7, 80); // paper shows through
    Rng paperRng(rng.next());
    cv::Mat paper = noiseField(img.size(), paperRng, 30), paper8;
    cv::GaussianBlur(paper, paper, cv::Size(), 1.2);
    paper.convertTo(paper8, CV_8U, 1, 128);
    cv::Mat paper3;
    cv::cvtColor(paper8, paper3, cv::COLOR_GRAY2BGR);
    // The paper texture averages 128, and 128 * 0.25 is 32, so subtracting 32 leaves the overall
    // brightness unchanged and only the grain remains.
    cv::addWeighted(img, 1.0, paper3, 0.25, -32, img);
    int margin = int(S * 0.04);
    // A thick outline is centred on its rectangle, so half of it falls outside the picture.
    // Doubling the margin leaves the wanted width inside: 40 pixels for S = 1000.
    cv::rectangle(img, cv::Rect(0, 0, img.cols, img.rows), cv::Scalar(245, 248, 250), margin * 2);
}

void postApocalyptic(cv::Mat& img, Rng& rng, double S) {
    saturate(img, 0.35);
    applyColorMatrix(img, cv::Matx33f(0.7f, 0.1f, 0, 0.1f, 0.85f, 0.05f, 0.1f, 0.2f, 0.9f),
                     cv::Scalar(0, 25, 55));
    // Ruined skyline in the foreground.
    double base = img.rows * 0.82;
    // Both the step and the ruin's width are random, so neighbours may overlap or leave a gap.
    // Starting at -10 avoids a clean wall exactly on the left border.
    for (double x = -10; x < img.cols; x += S * rng.range(0.05, 0.12)) {
        double w = S * rng.range(0.04, 0.1), h = S * rng.range(0.08, 0.3);
        std::vector<cv::Point> ruin{P(x, img.rows),
                                    P(x, base - h),
                                    P(x + w * 0.4, base - h * rng.range(0.6, 0.9)),
                                    P(x + w * 0.7, base - h * rng.range(0.8, 1.1)),
                                    P(x + w, base - h * 0.5),
                                    P(x + w, img.rows)};
        cv::fillPoly(img, std::vector<std::vector<cv::Point>>{ruin}, cv::Scalar(25, 30, 40), cv::LINE_AA);
    }
    cv::Mat haze(img.size(), CV_8UC3, cv::Scalar(90, 150, 200));
    // The haze is laid over the ruins too, lifting their near-black towards dusty orange. Grain
    // follows at full strength.
    cv::addWeighted(img, 0.75, haze, 0.25, 0, img);
    addNoise(img, rng, 18);
}

// The facets are made first, so saturation and glow work on flat colours and the light spreads
// from whole triangles.
void digitalArt(cv::Mat& img, Rng& rng, double S) {
    lowPoly(img, rng);
    saturate(img, 1.35, 1.05);
    glow(img, S / 80, 0.5);
}

void synthwave(cv::Mat& img, Rng&, double S) {
    // Purple sky with a striped sun over a glowing grid.
    double horizon = img.rows * 0.58;
    // The painted scene is kept aside because the sky, sun and ground below cover it completely;
    // only its edges return at the end.
    cv::Mat scene = img.clone();
    for (int y = 0; y < int(horizon); ++y)
        img.row(y).setTo(mix(cv::Scalar(80, 10, 40), cv::Scalar(150, 60, 240), y / horizon));
    cv::Point sun = P(img.cols / 2.0, horizon - S * 0.12);
    int r = int(S * 0.22);
    cv::circle(img, sun, r, cv::Scalar(90, 140, 255), cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < 6; ++i) {
        // These bars cut the sun by repeating the sky colour of their own height, so they vanish
        // outside it. They start below its centre and thicken downwards: with r = 110 the last
        // one's y offset is 2 + 550 / 60 = 11.
        int y = sun.y + r / 6 + i * r / 7;
        cv::rectangle(img, cv::Point(0, y), cv::Point(img.cols, y + 2 + i * r / 60),
                      mix(cv::Scalar(80, 10, 40), cv::Scalar(150, 60, 240), double(y) / horizon), cv::FILLED);
    }
    // rowRange shares pixels with img, so this fill paints the ground in place. It also hides the
    // part of the sun that hangs below the horizon.
    cv::Mat below = img.rowRange(int(horizon), img.rows);
    below.setTo(cv::Scalar(40, 5, 25));
    cv::Scalar grid(230, 60, 255);
    // The lines are 0.02 of S apart at the horizon and 0.25 at the bottom, so they fan out as if
    // running towards the viewer.
    for (int i = -12; i <= 12; ++i)
        cv::line(img, P(img.cols / 2.0 + i * S * 0.02, horizon), P(img.cols / 2.0 + i * S * 0.25, img.rows),
                 grid, std::max(1, int(S / 400)), cv::LINE_AA);
    for (int k = 1; k < 12; ++k) {
        // The power crowds the lines near the horizon to suggest distance: k = 1 lies about 1
        // percent of the way down, k = 6 about 29 percent and k = 11 about 86 percent.
        double y = horizon + (img.rows - horizon) * std::pow(k / 12.0, 1.8);
        cv::line(img, P(0, y), P(img.cols, y), grid, std::max(1, int(S / 400)), cv::LINE_AA);
    }
    // The subject stays visible as a neon silhouette.
    cv::Mat e = edges(scene, 60, 160, std::max(1, int(S / 400)));
    img.setTo(cv::Scalar(255, 230, 90), e);
    glow(img, S / 90, 0.7);
}

void illustration(cv::Mat& img, Rng&, double S) {
    cv::medianBlur(img, img, 5);
    posterize(img, 3);
    cv::Mat gray;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    // Halftone dots in the shadows.
    int cell = std::max(6, int(S / 90));
    for (int y = cell / 2; y < img.rows; y += cell)
        for (int x = cell / 2; x < img.cols; x += cell) {
            // Brightness is read from the grey copy made before any dot was drawn, so dots do not
            // influence each other. With a cell of 11, black gets a radius of 140 * 11 / 300 = 5,
            // and grey 127 gets the minimum of 1.
            int v = gray.at<uchar>(y, x);
            if (v < 140)
                cv::circle(img, {x, y}, std::max(1, (140 - v) * cell / 300), cv::Scalar(50, 40, 40),
                           cv::FILLED, cv::LINE_AA);
        }
    cv::Mat e = edges(img, 60, 160, 1);
    img.setTo(cv::Scalar(40, 30, 30), e);
    img.convertTo(img, CV_8UC3, 0.9, 25);
}

// applyStyle picks a row by treatment. All functions share Look's signature, so those that need no
// random numbers or size leave that parameter unnamed.
constexpr TreatmentLook<Look> looks[] = {
    {cloud::ArtTreatment::none, plain},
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
static_assert(coversEveryStyle(looks), "a style in Cloud/ArtStyle.h has no sketch look here");

} // namespace

// Uses a generator of its own, so the choice of look has no effect on the scene beneath. Shifting
// the treatment up by 40 bits gives each one a different sequence for the same seed.
void applyStyle(cv::Mat& img, cloud::ArtTreatment treatment, std::uint64_t seed) {
    Rng rng(seed ^ 0x5bd1e995ULL ^ (std::uint64_t(treatment) << 40));
    lookFor(looks, treatment)(img, rng, std::min(img.cols, img.rows));
}

// Writes one line at the bottom, centred or against the right margin, on a darkened strip that
// keeps it readable over any picture. An empty caption is replaced by SketchRenderer::caption.
void drawCaption(cv::Mat& img, std::string_view caption, bool centred) {
    const std::string text(caption.empty() ? std::string_view(SketchRenderer::caption) : caption);
    // Text grows with the width but not below 0.3, where it would become unreadable. A width of
    // 1024 gives 0.64 and strokes 2 thick; 512 gives 0.32 and strokes of 1.
    double scale = std::max(0.3, img.cols / 1600.0);
    int thickness = scale > 0.6 ? 2 : 1, baseline = 0;
    cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    int margin = std::max(4, img.cols / 120);
    cv::Point at(centred ? (img.cols - size.width) / 2 : img.cols - size.width - margin, img.rows - margin);
    // The text's origin is the left end of its baseline, so the box extends up by the text height
    // and down by baseline, the room for letters such as g, plus a small border.
    cv::Rect box(at.x - 3, at.y - size.height - 3, size.width + 6, size.height + baseline + 4);
    // Taking a region that leaves the image makes OpenCV throw, and a long caption or a small
    // margin can cause that, so the box is cut to the picture first.
    box &= cv::Rect(0, 0, img.cols, img.rows);
    // area shares its pixels with img, so scaling it darkens the picture itself. This must happen
    // before the text is drawn, or the letters would be dimmed too.
    cv::Mat area = img(box);
    area *= 0.45;
    cv::putText(img, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(235, 235, 235), thickness,
                cv::LINE_AA);
}

} // namespace server::sketch
