#pragma once

#include "Kit/Services/FaceDetection.h"
#include "Kit/Services/Image.h"

#include <optional>
#include <string>

namespace lumo {

// One picked photo: the library's identifier and the picture as loaded (already upright).
struct AssetModel {
    std::string assetId = {};
    kit::Image asset = {};
    // The faces in `asset`, when they were searched for while the pick loaded (see
    // PhotoChecker::loadPickedPhotos); the check run then uses them rather than searching again.
    std::optional<kit::FaceDetection> faces = {};
};

} // namespace lumo
