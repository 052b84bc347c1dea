#pragma once

#include "Kit/UI/View.h"

#include <vector>

namespace lumo {

// The two colours of the app's button gradient, made once and shared.
const std::vector<kit::Color>& gradientColors();

// Inserts an axial gradient layer the size of the view's bounds at `index` (0: beneath everything).
void addGradient(kit::View& view, const std::vector<kit::Color>& colors, const std::vector<double>& locations,
                 std::size_t index, kit::Point startPoint, kit::Point endPoint, double cornerRadius);

// The app's one gradient. Callers apply it on the next main-queue turn, once the view has its size.
void addStandardGradient(kit::View& view);

// Rounds only the given corners (a set of kit::Corner), from the bounds at the time of the call.
void roundCorners(kit::View& view, unsigned corners, double radius);

} // namespace lumo
