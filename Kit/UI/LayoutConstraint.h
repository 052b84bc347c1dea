#pragma once

#include "Kit/UI/View.h"

namespace kit {

// A layout constant a screen may change: a top distance, the bottom of a form that follows the
// keyboard. The layout decides what the constant moves; the screen only sets the number, and may
// ask for the change to be animated.
class LayoutConstraint : public View {
  public:
    LayoutConstraint() : View("LayoutConstraint") {}
    [[nodiscard]] double constant() const { return get("constant", 0.0); }
    void setConstant(double constant, double animationDuration = 0) {
        set("animationDuration", animationDuration);
        set("constant", constant);
    }
};

} // namespace kit
