#pragma once

#include "Lumo/art/NamedPicture.h"
#include "Lumo/art/PhotoCellType.h"

#include <optional>
#include <string>

namespace lumo {

// An example prompt with its picture on the art tab.
struct DiscoverPhoto {
    std::optional<std::string> examplePrompt;
    std::optional<Picture> discoverImage;
    PhotoCellType type = PhotoCellType::discover;
};

} // namespace lumo
