#pragma once

#include "Lumo/support/OnboardingItem.h"
#include "Lumo/support/OnboardingViewModelDelegate.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumo {

// The onboarding pages and the walk through them, one page per continue tap.
class OnboardingViewModel {
  public:
    // The page list is fixed here: the rate page joins only when `onboardingHelpGrow` is already on.
    explicit OnboardingViewModel(std::weak_ptr<OnboardingViewModelDelegate> delegate = {});

    std::weak_ptr<OnboardingViewModelDelegate> delegate;
    std::vector<OnboardingItem> items;
    // Told of every change of the current page, so the pager can scroll to it.
    std::function<void(int)> currentIndexChanged;

    [[nodiscard]] int currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int index);

    void handleContinue();
    // The next page when one follows, else the end of onboarding.
    void advance();

  private:
    int currentIndex_ = 0;
};

} // namespace lumo
