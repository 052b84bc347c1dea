#pragma once

#include "Lumo/app/SplashRoute.h"

namespace lumo {

// A screen the launch opens with values from the route: the training-progress screen sets its
// opened-at-launch flag, the result cards take the model and pack ids. The launch screen hands the
// route over after creating the screen and before pushing it.
class SplashRouteDestination {
  public:
    virtual ~SplashRouteDestination() = default;
    virtual void prepareForSplashRoute(const SplashRoute& route) = 0;
};

} // namespace lumo
