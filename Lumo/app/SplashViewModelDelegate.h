#pragma once

#include "Lumo/app/SplashRoute.h"

namespace lumo {

// The launch screen: performs the navigation the launch decision asks for.
class SplashViewModelDelegate {
  public:
    virtual ~SplashViewModelDelegate() = default;
    virtual void navigate(const SplashRoute& route) = 0;
};

} // namespace lumo
