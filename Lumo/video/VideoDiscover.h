#pragma once

#include "Lumo/art/NamedPicture.h"

#include <optional>
#include <string>

namespace lumo {

// An example video on the video tab: `videoUrl` names an MP4 packaged with the application
// (without its extension).
struct VideoDiscover {
    std::optional<std::string> videoUrl;
    std::optional<std::string> prompt;
    std::optional<Picture> image;
};

} // namespace lumo
