#pragma once

#include "Kit/Services/FaceDetector.h"

namespace platform {

// Frontal faces by dlib's HOG detector (built in, no model file). It finds faces from about
// 80 × 80 pixels upwards, so callers pass pictures of around 1000 pixels, where a selfie's face
// is far larger. Safe to use from several threads (each thread keeps its own detector).
class DlibFaceDetector : public kit::FaceDetector {
public:
    kit::FaceDetection detectFaces(const kit::Image& image) override;
};

} // namespace platform
