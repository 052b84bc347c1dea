#pragma once

#include <string>
#include <vector>

namespace lumo {

// One row of the selfie guidance: what good (or bad) photos look like, with example pictures.
struct HeadshotTypeItems {
    std::string title;
    std::string desc;
    std::string icon;
    std::vector<std::string> imageArray;

    // The two rows, good photos first; built once.
    [[nodiscard]] static const std::vector<HeadshotTypeItems>& all();
};

} // namespace lumo
