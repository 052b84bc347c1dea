#pragma once

#include "Kit/Services/FaceDetector.h"

namespace platform {

// Frontal faces by dlib's HOG detector (built in, no model file). It finds faces from about
// 80 × 80 pixels upwards, so callers pass pictures of around 1000 pixels, where a selfie's face
// is far larger. Safe to use from several threads (each thread keeps its own detector).
class DlibFaceDetector : public kit::FaceDetector {
  public:
    // Detections scoring below this are dropped. The detector's own cut, 0: raising it to 0.25
    // removed a weak false face on clothing in our trials but also lost half of the smaller faces
    // in group pictures, and a group picture taken for a one-face selfie is the worse mistake.
    static constexpr double minimumScore = 0;

    kit::FaceDetection detectFaces(const kit::Image& image) override;
};

} // namespace platform
