#pragma once

namespace kit {

// One detected face. The box is normalised to the picture (0 to 1 on both axes) with its origin
// at the lower left, y growing upwards, as the phone's vision framework reports it.
struct FaceObservation {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // Detector's confidence; its scale is the detector's own.
    double confidence = 0;

    friend bool operator==(const FaceObservation&, const FaceObservation&) = default;
};

} // namespace kit
