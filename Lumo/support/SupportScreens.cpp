#include "Lumo/support/SupportScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/support/OnboardingViewController.h"

namespace lumo {

void registerSupportScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<OnboardingViewController>();
}

} // namespace lumo
