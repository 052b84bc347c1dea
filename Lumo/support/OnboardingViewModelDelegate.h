/*
 * Lets the onboarding view model drive its screen without knowing the screen's class.
 */
#pragma once

#include "Lumo/support/OnboardingViewModelOutput.h"

namespace lumo {

class OnboardingViewModelDelegate {
  public:
    virtual ~OnboardingViewModelDelegate() = default;
    virtual void handleOutput(OnboardingViewModelOutput output) = 0;
};

} // namespace lumo
