#pragma once

// Inside the generation library only: the bridge between our plain Bitmap and OpenCV.
#include "Server/generation/Bitmap.h"

#include <opencv2/core.hpp>

namespace server {

// A view of the bitmap's pixels (no copy); valid while the bitmap lives and is not resized.
inline cv::Mat asMat(Bitmap& bitmap) {
    return cv::Mat(bitmap.height, bitmap.width, CV_8UC3, bitmap.pixels.data());
}
inline cv::Mat asMat(const Bitmap& bitmap) {
    return cv::Mat(bitmap.height, bitmap.width, CV_8UC3, const_cast<std::uint8_t*>(bitmap.pixels.data()));
}

inline Bitmap toBitmap(const cv::Mat& mat) {
    CV_Assert(mat.type() == CV_8UC3);
    Bitmap bitmap(mat.cols, mat.rows);
    mat.copyTo(asMat(bitmap));
    return bitmap;
}

} // namespace server
