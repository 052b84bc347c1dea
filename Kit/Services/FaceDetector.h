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
    // True when detectFaces may run on several threads at once, and its answer depends only on
    // the picture: callers may then search ahead, side by side.
    [[nodiscard]] virtual bool searchesConcurrently() const { return false; }

    // The process-wide detector: the program installs the real one, tests a double.
    [[nodiscard]] static std::shared_ptr<FaceDetector> shared();
    static void setShared(std::shared_ptr<FaceDetector> detector);
};

} // namespace kit
