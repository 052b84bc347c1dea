#pragma once

// Inside the generation library only: the offline treatments of PhotoRenderer, each an
// image-processing pipeline over a photograph (OpenCV photo and imgproc).
#include "Cloud/ArtStyle.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace server::photo {

// Treats an 8-bit BGR picture in place. Only `seed` varies grain, paper and strokes, so the same
// picture and seed give the same result. `none` is a light photographic grade.
void stylise(cv::Mat& picture, cloud::ArtTreatment treatment, std::uint64_t seed);

} // namespace server::photo
