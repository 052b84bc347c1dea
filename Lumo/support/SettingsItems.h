#pragma once

#include "Lumo/support/SettingsType.h"

#include <string>

namespace lumo {

// One settings row: what it does, its icon (a picture of the asset catalogue) and its title.
struct SettingsItems {
    SettingsType type;
    std::string image;
    std::string title;
};

} // namespace lumo
