#pragma once

#include "Kit/Services/Image.h"

#include <string>

namespace lumo {

// One picked photo: the library's identifier and the picture as loaded (already upright).
struct AssetModel {
    std::string assetId;
    kit::Image asset;
};

} // namespace lumo
