#pragma once

#include "Lumo/art/DiscoverPhoto.h"
#include "Lumo/art/PhotoCellType.h"

#include <optional>
#include <vector>

namespace lumo {

// One section of the art tab.
struct PhotoModel {
    PhotoCellType sectionType = PhotoCellType::discover;
    int rowsInSection = 0;
    std::optional<std::vector<DiscoverPhoto>> discoverPrompt;
    double height = 0; // of every row
};

} // namespace lumo
