#pragma once

#include "Kit/Services/FaceDetection.h"
#include "Kit/Services/Image.h"

#include <memory>

namespace kit {

// Finds the faces in a picture whose pixels stand upright (no orientation is applied).
// Runs synchronously on the calling thread.
class FaceDetector {
  public:
    virtual ~FaceDetector() = default;

    [[nodiscard]] virtual FaceDetection detectFaces(const Image& image) = 0;

    // The process-wide detector: the program installs the real one, tests a double.
    [[nodiscard]] static std::shared_ptr<FaceDetector> shared();
    static void setShared(std::shared_ptr<FaceDetector> detector);
};

} // namespace kit
