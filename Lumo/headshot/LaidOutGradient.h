#pragma once

#include "Kit/UI/View.h"

#include <memory>

namespace lumo {

// The app's button gradient on `view` once the layout has given it its size (the next turn of the
// main queue), and only once however often its screen appears.
void addStandardGradientWhenLaidOut(const std::shared_ptr<kit::View>& view);

} // namespace lumo
