#include "Lumo/support/SupportScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/support/OnboardingViewController.h"
#include "Lumo/support/SettingsViewController.h"
#include "MorrowFeedback/MorrowFeedbackScreens.h"

namespace lumo {

void registerSupportScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<OnboardingViewController>();
    registry.registerScreen<SettingsViewController>();
    // The feedback form registers itself: its module knows nothing of the app.
    morrow::registerMorrowFeedbackScreens();
}

} // namespace lumo
