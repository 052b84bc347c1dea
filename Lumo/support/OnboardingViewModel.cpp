/*
 * Builds the list of onboarding pages and decides what a continue tap does on each. The first two
 * pages step forward at once; the rate page hands over to the delegate, which has to call
 * `advance` itself after its wait. Past the last page the delegate is told to go home.
 */
#include "Lumo/support/OnboardingViewModel.h"

#include "Kit/Foundation/Localization.h"
#include "Lumo/app/RemoteConfig.h"

namespace lumo {

OnboardingViewModel::OnboardingViewModel(std::weak_ptr<OnboardingViewModelDelegate> delegate)
    : delegate(std::move(delegate)) {
    items.push_back({OnboardingItemType::first, OnboardingAssetType::image,
                     kit::localized("onboarding_title_1"), kit::localized("onboarding_desc_1"),
                     "onboarding_1"});
    items.push_back({OnboardingItemType::second, OnboardingAssetType::image,
                     kit::localized("onboarding_title_2"), kit::localized("onboarding_desc_2"),
                     "onboarding_2"});
    if (RemoteConfig::onboardingHelpGrow()) {
        items.push_back({OnboardingItemType::rate, OnboardingAssetType::image,
                         kit::localized("onboarding_title_help"), kit::localized("onboarding_desc_help"),
                         "onboarding_4"});
    }
}

// The index is stored before the callback runs, so the callback already reads the new value from
// `currentIndex()`. No range is checked here; `handleContinue` ignores an index outside the list.
void OnboardingViewModel::setCurrentIndex(int index) {
    currentIndex_ = index;
    if (currentIndexChanged) currentIndexChanged(currentIndex_);
}

void OnboardingViewModel::advance() {
    // With two pages, index 0 moves to 1, and index 1 ends the walk because 1 + 1 < 2 is false.
    if (currentIndex_ + 1 < static_cast<int>(items.size())) {
        setCurrentIndex(currentIndex_ + 1);
        return;
    }
    if (auto target = delegate.lock()) target->handleOutput(OnboardingViewModelOutput::toHome);
}

void OnboardingViewModel::handleContinue() {
    if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(items.size())) return;
    switch (items[static_cast<std::size_t>(currentIndex_)].type) {
    case OnboardingItemType::first:
    case OnboardingItemType::second:
        advance();
        break;
    case OnboardingItemType::rate:
        if (auto target = delegate.lock()) target->handleOutput(OnboardingViewModelOutput::reviewWithWait);
        break;
    }
}

} // namespace lumo
