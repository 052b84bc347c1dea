#pragma once

namespace lumo {

// What an onboarding page does when its continue button is tapped.
enum class OnboardingItemType { first, second, rate };

} // namespace lumo
