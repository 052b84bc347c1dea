/*
 * Pairs a family's display name with its type; two values are equal when both match.
 */
#pragma once

#include "Lumo/art/DiffusionType.h"

#include <string>

namespace lumo {

struct DiffusionModel {
    std::string diffusionName;
    DiffusionType diffusionStyle = DiffusionType::stable;

    friend bool operator==(const DiffusionModel&, const DiffusionModel&) = default;
};

} // namespace lumo
