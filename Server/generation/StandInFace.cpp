/*
 * Draws a plain bust from back to front, with proportions given as fractions of the side, so the
 * figure scales with it. Later shapes cover earlier ones: the neck bridges chin and shoulders, and
 * the head hides the neck's upper end. A blurred highlight and a slight overall blur then soften
 * the drawing.
 */
#include "Server/generation/StandInFace.h"

#include "Server/generation/BitmapMat.h"

#include <opencv2/imgproc.hpp>

namespace server {

Bitmap standInFace(bool longHair, int side) {
    const double s = side;
    cv::Mat m(side, side, CV_8UC3);
    for (int y = 0; y < side; ++y)
        m.row(y).setTo(cv::Scalar(200, 190, 182) - cv::Scalar::all(40.0 * y / s));
    const cv::Scalar skin(150, 178, 214), hair(40, 52, 72), cloth(92, 70, 58);
    const cv::Point head(side / 2, int(s * 0.46));
    // Shoulders reach the bottom rows, which the portrait stretches into the body.
    cv::ellipse(m, cv::Point(side / 2, int(s * 1.08)), cv::Size(int(s * 0.46), int(s * 0.3)), 0, 180, 360,
                cloth, cv::FILLED, cv::LINE_AA);
    cv::rectangle(m, cv::Point(int(s * 0.04), int(s * 1.05)), cv::Point(int(s * 0.96), side), cloth,
                  cv::FILLED);
    cv::rectangle(m, cv::Point(int(s * 0.43), int(s * 0.6)), cv::Point(int(s * 0.57), int(s * 0.82)),
                  skin * 0.9, cv::FILLED);
    // Drawn before the head, which covers its middle: 0.22 against 0.16 of the side leaves a strip
    // of hair on both sides.
    if (longHair)
        cv::ellipse(m, cv::Point(head.x, head.y + int(s * 0.1)), cv::Size(int(s * 0.22), int(s * 0.3)), 0, 0,
                    360, hair, cv::FILLED, cv::LINE_AA);
    cv::ellipse(m, head, cv::Size(int(s * 0.16), int(s * 0.21)), 0, 0, 360, skin, cv::FILLED, cv::LINE_AA);
    cv::ellipse(m, cv::Point(head.x, head.y - int(s * 0.08)), cv::Size(int(s * 0.175), int(s * 0.15)), 0, 180,
                360, hair, cv::FILLED, cv::LINE_AA);
    // Soft light from the upper left.
    cv::Mat light(side, side, CV_8UC3, cv::Scalar::all(0));
    cv::circle(light, cv::Point(int(s * 0.38), int(s * 0.36)), int(s * 0.2), cv::Scalar::all(40), cv::FILLED);
    cv::GaussianBlur(light, light, cv::Size(), s / 12);
    cv::add(m, light, m);
    // The added 0.5 keeps some softening at small sides; at 256 the sigma is 1.78.
    cv::GaussianBlur(m, m, cv::Size(), s / 200 + 0.5);
    return toBitmap(m);
}

} // namespace server
