#pragma once

#include "Server/generation/Bitmap.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace server {

// Finds the main face of a selfie and cuts a square around it. The app has already checked for
// exactly one face; here the largest detection wins, and a selfie where the detector sees none
// still gives its upper centre, so that one hard photo does not fail a whole training.
class FaceCropper {
  public:
    struct Crop {
        Bitmap face;           // square, `side` × `side`
        bool detected = false; // false when the fallback crop was used
    };

    static constexpr int side = 384;

    // Loads the frontal-face cascade from `cascade`, or from OpenCV's data folder when empty.
    explicit FaceCropper(std::filesystem::path cascade = {});
    ~FaceCropper();
    FaceCropper(const FaceCropper&) = delete;
    FaceCropper& operator=(const FaceCropper&) = delete;

    // Whether a detector is loaded; without one every crop is the fallback.
    [[nodiscard]] bool hasDetector() const;
    // Thread-safe.
    [[nodiscard]] Crop crop(const Bitmap& selfie) const;

  private:
    struct Detector;
    std::unique_ptr<Detector> detector_;
};

} // namespace server
