/*
 * Paints a flat cartoon head and shoulders into a square BGR matrix and returns it as a
 * server::Bitmap. A table row supplies the colours and hair length, and two small lambdas turn
 * fractions of the side into pixels. Shapes are painted back to front, so the order of the calls
 * decides what covers what. Nothing is random: the same look and side give the same picture.
 */
#include "DrawnSitter.h"

#include "Server/generation/BitmapMat.h"

#include <opencv2/imgproc.hpp>

#include <array>

namespace content {

namespace {

struct Look {
    cv::Scalar skin, hair, shirt;
    bool longHair;
};

// BGR, as OpenCV draws.
const std::array<Look, 6> looks{{
    {{178, 208, 246}, {40, 62, 96}, {160, 90, 50}, true},
    {{120, 160, 205}, {30, 35, 45}, {70, 70, 70}, false},
    {{150, 185, 230}, {60, 120, 190}, {90, 140, 60}, true},
    {{95, 130, 175}, {25, 25, 30}, {130, 60, 140}, false},
    {{170, 200, 240}, {45, 45, 55}, {60, 60, 170}, true},
    {{140, 175, 220}, {70, 95, 130}, {150, 120, 40}, false},
}};

} // namespace

server::Bitmap drawnSitter(int look, int side) {
    // The index wraps, so look 6 draws the same figure as look 0 and a caller can pass a running
    // count.
    const Look& l = looks[std::size_t(look) % looks.size()];
    const double s = side;
    // The head fills most of the crop, as a face crop's does: the portrait's soft mask around it
    // then shows the figure rather than the crop's own backdrop.
    const double k = 1.4;
    // Scales positions by k about the point (0.5, 0.45), which stays put while the rest spreads
    // outward. At side 384, P(0.3, 0.5) has x = (-0.2 * 1.4 + 0.5) * 384 = 84.48, cut to 84.
    auto P = [&](double x, double y) {
        return cv::Point(int(((x - 0.5) * k + 0.5) * s), int(((y - 0.45) * k + 0.45) * s));
    };
    auto S = [&](double w, double h) { return cv::Size(int(w * k * s), int(h * k * s)); };
    cv::Mat m(side, side, CV_8UC3);
    for (int y = 0; y < side; ++y)
        m.row(y).setTo(cv::Scalar(215, 205, 200) - cv::Scalar::all(30.0 * y / s));
    // Long hair goes down before the neck and face, which then cover its middle and leave it
    // showing at the sides.
    if (l.longHair) cv::ellipse(m, P(0.5, 0.56), S(0.27, 0.36), 0, 0, 360, l.hair, cv::FILLED, cv::LINE_AA);
    cv::rectangle(m, P(0.43, 0.6), P(0.57, 0.86), l.skin * 0.88, cv::FILLED, cv::LINE_AA);
    // Shoulders fill the lowest rows, which the portrait stretches into the body.
    cv::ellipse(m, cv::Point(side / 2, int(s * 1.08)), cv::Size(int(s * 0.5), int(s * 0.2)), 0, 180, 360,
                l.shirt, cv::FILLED, cv::LINE_AA);
    cv::rectangle(m, cv::Point(0, int(s * 0.92)), cv::Point(side, side), l.shirt, cv::FILLED);
    cv::ellipse(m, cv::Point(side / 2, int(s * 0.88)), cv::Size(int(s * 0.07), int(s * 0.035)), 0, 0, 180,
                l.skin * 0.88, cv::FILLED, cv::LINE_AA);
    cv::ellipse(m, P(0.5, 0.46), S(0.2, 0.25), 0, 0, 360, l.skin, cv::FILLED, cv::LINE_AA);
    cv::ellipse(m, P(0.3, 0.5), S(0.03, 0.045), 0, 0, 360, l.skin * 0.95, cv::FILLED, cv::LINE_AA);
    cv::ellipse(m, P(0.7, 0.5), S(0.03, 0.045), 0, 0, 360, l.skin * 0.95, cv::FILLED, cv::LINE_AA);
    // Hair over the forehead: a cap, with a side parting.
    cv::ellipse(m, P(0.5, 0.39), S(0.225, 0.2), 0, 180, 360, l.hair, cv::FILLED, cv::LINE_AA);
    cv::ellipse(m, P(0.56, 0.36), S(0.16, 0.06), -12, 0, 180, l.hair, cv::FILLED, cv::LINE_AA);
    // Cheeks, eyes, brows, nose and a smile.
    cv::Mat cheeks = m.clone();
    cv::circle(cheeks, P(0.39, 0.55), int(s * 0.035), cv::Scalar(150, 150, 235), cv::FILLED, cv::LINE_AA);
    cv::circle(cheeks, P(0.61, 0.55), int(s * 0.035), cv::Scalar(150, 150, 235), cv::FILLED, cv::LINE_AA);
    // The cheeks were drawn on a copy, so outside the two circles both inputs match and the blend
    // changes nothing; inside, the blush counts for 55 %.
    cv::addWeighted(m, 0.45, cheeks, 0.55, 0, m);
    const cv::Scalar ink(40, 40, 50);
    // Side 384 gives 3; a side under 110 would divide to 0, which the minimum lifts to a drawable
    // 1.
    const int thin = std::max(1, side / 110);
    cv::circle(m, P(0.42, 0.47), int(s * 0.018), ink, cv::FILLED, cv::LINE_AA);
    cv::circle(m, P(0.58, 0.47), int(s * 0.018), ink, cv::FILLED, cv::LINE_AA);
    cv::ellipse(m, P(0.42, 0.435), S(0.035, 0.012), 0, 190, 350, l.hair, thin + 1, cv::LINE_AA);
    cv::ellipse(m, P(0.58, 0.435), S(0.035, 0.012), 0, 190, 350, l.hair, thin + 1, cv::LINE_AA);
    cv::polylines(m, std::vector<std::vector<cv::Point>>{{P(0.505, 0.49), P(0.49, 0.545), P(0.51, 0.55)}},
                  false, l.skin * 0.7, thin, cv::LINE_AA);
    cv::ellipse(m, P(0.5, 0.585), S(0.055, 0.03), 0, 15, 165, cv::Scalar(70, 60, 160), thin + 1, cv::LINE_AA);
    cv::GaussianBlur(m, m, cv::Size(), s / 400 + 0.4);
    return server::toBitmap(m);
}
} // namespace content
