#pragma once

namespace lumo {

// What the onboarding view model asks its screen to do.
enum class OnboardingViewModelOutput {
    reviewWithWait, // the rate page's continue was tapped
    toHome,         // onboarding has ended
};

} // namespace lumo
