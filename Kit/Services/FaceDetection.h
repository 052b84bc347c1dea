#pragma once

#include "Kit/Services/FaceObservation.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

// What one face-detection request gives: an error description when the request could not be
// performed, else the faces found (possibly none).
struct FaceDetection {
    std::optional<std::string> error;
    std::vector<FaceObservation> faces;

    [[nodiscard]] static FaceDetection failed(std::string description) {
        return {std::move(description), {}};
    }
};

} // namespace kit
