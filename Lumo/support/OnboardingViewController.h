#pragma once

#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/support/OnboardingViewModel.h"

#include <memory>

namespace lumo {

// The first-run pager. Layout "Onboarding"; outlets `collectionView` (cells
// "OnboardingCollectionViewCell"), `continueButton`; the spinner `activityIndicator` is made here
// and placed inside the continue button during the review wait.
class OnboardingViewController : public BaseViewController,
                                 public OnboardingViewModelDelegate,
                                 public kit::CollectionViewDataSource,
                                 public kit::CollectionViewDelegate {
  public:
    // How long the rate page holds the continue button after asking for a review.
    static constexpr double reviewWait = 4.0;

    static constexpr kit::ScreenName screenName = Screens::onboarding;
    OnboardingViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::CollectionView> collectionView() {
        return outlet<kit::CollectionView>("collectionView");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> continueButton() {
        return outlet<kit::Button>("continueButton");
    }
    std::shared_ptr<kit::ActivityIndicator> activityIndicator;
    std::shared_ptr<OnboardingViewModel> viewModel;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // After a layout pass: the continue button gets the standard gradient on the next main-queue turn.
    void viewDidLayoutSubviews();
    void continueTapped();

    void handleOutput(OnboardingViewModelOutput output) override;

    // Pager
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;
};

} // namespace lumo
