/*
 * Makes a repeatable test picture, encodes it, and moves pictures between Bitmap and OpenCV
 * matrices so that they can be compared. bitmapOf copies the pixels, whereas matOf only wraps
 * them, so the Bitmap behind a matOf result must stay alive and keep its buffer while the matrix
 * is in use.
 */
#pragma once

#include "Server/generation/Bitmap.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace server::testing {

// A small picture with enough structure for codecs and resamplers to show their faults.
inline cv::Mat testPattern(int width, int height) {
    // The uchar casts wrap at 256, which gives sharp jumps among the ramps: at x = 40 blue is 280
    // - 256 = 24.
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 7), uchar(y * 5), uchar((x ^ y) * 3));
    cv::circle(m, {width / 2, height / 2}, std::min(width, height) / 4, cv::Scalar(255, 255, 255),
               cv::FILLED);
    return m;
}

inline std::string encoded(const cv::Mat& m, const std::string& ext, std::vector<int> params = {}) {
    std::vector<uchar> out;
    cv::imencode(ext, m, out, params);
    return std::string(out.begin(), out.end());
}

inline Bitmap bitmapOf(const cv::Mat& m) {
    Bitmap b(m.cols, m.rows);
    // Copies into a header laid over the pixels of b, so m has to be an 8-bit picture with three
    // channels.
    m.copyTo(cv::Mat(b.height, b.width, CV_8UC3, b.pixels.data()));
    return b;
}

inline cv::Mat matOf(const Bitmap& b) {
    // The cast is needed because Mat takes no const pointer. Writing through the result would
    // change b.
    return cv::Mat(b.height, b.width, CV_8UC3, const_cast<std::uint8_t*>(b.pixels.data()));
}

// The average difference of two pictures of one size, 0 to 255.
inline double meanDifference(const Bitmap& a, const Bitmap& b) {
    cv::Mat diff;
    cv::absdiff(matOf(a), matOf(b), diff);
    cv::Scalar m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3;
}

} // namespace server::testing
