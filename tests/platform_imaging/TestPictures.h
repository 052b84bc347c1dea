#pragma once

#include "Kit/Services/Image.h"
#include "Lumo/headshot/FaceCropResult.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Pictures for the imaging tests: the sample photographs and what the tests make from them.
namespace testpictures {

std::vector<std::uint8_t> readFile(const std::string& path);
std::string dataPath(const std::string& name);
// The sample photograph as RGB pixels.
cv::Mat loadRgb(const std::string& name);
// JPEG bytes of RGB pixels, with an EXIF block stating `exifOrientation` when it is not 0.
std::vector<std::uint8_t> jpeg(const cv::Mat& rgb, int exifOrientation = 0, int quality = 90);
std::vector<std::uint8_t> encode(const cv::Mat& rgb, const std::string& extension);
// The stored pixels a camera would write for an upright scene seen with that EXIF orientation.
cv::Mat storedForOrientation(const cv::Mat& upright, int exifOrientation);
kit::Image toImage(const cv::Mat& rgb);
cv::Mat toMat(const kit::Image& image);
// "one face", "no face", "several faces" or "detector failure", for failure messages.
const char* verdictName(lumo::FaceCropResult::Kind kind);

} // namespace testpictures
