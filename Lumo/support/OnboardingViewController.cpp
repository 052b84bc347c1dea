/*
 * Runs the first-run pager as a loop between screen and view model. A tap on the continue button
 * goes to the view model, which answers in one of two ways: by changing its current index, whose
 * callback scrolls the pager, or through `handleOutput`, which holds the button for the review
 * wait or pushes the tab bar. The pager reads its pages from the view model's items, so the view
 * model has to exist before the first reload.
 */
#include "Lumo/support/OnboardingViewController.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/app/MainTabbarController.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/support/OnboardingCollectionViewCell.h"
#include "Lumo/support/RateHelper.h"

namespace lumo {

void OnboardingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);

    // `shared_from_this` throws unless a shared pointer already owns the screen, so the screen has
    // to be created as one before it loads.
    auto self = std::dynamic_pointer_cast<OnboardingViewController>(shared_from_this());
    auto pager = collectionView();
    kit::CollectionLayout layout;
    layout.scrollDirection = kit::ScrollDirection::horizontal;
    layout.pagingEnabled = true;
    pager->setLayout(layout);

    viewModel = std::make_shared<OnboardingViewModel>(self);
    // The callback is stored in the view model, which this screen owns, so a strong capture would
    // keep both alive for ever.
    std::weak_ptr<OnboardingViewController> weak = self;
    viewModel->currentIndexChanged = [weak](int index) {
        if (auto screen = weak.lock()) screen->collectionView()->scrollToItem({0, index});
    };

    pager->registerCell(OnboardingCollectionViewCell::reuseIdentifier,
                        [] { return std::make_shared<OnboardingCollectionViewCell>(); });
    pager->setDataSource(self);
    pager->setDelegate(self);

    auto button = continueButton();
    button->setTitle(kit::localized("onboarding_continue"));
    button->onTap([weak] {
        if (auto screen = weak.lock()) screen->continueTapped();
    });

    activityIndicator = std::make_shared<kit::ActivityIndicator>();
    activityIndicator->setStyle(kit::ActivityIndicatorStyle::medium);
    pager->reloadData();
}

void OnboardingViewController::viewDidAppear(bool /*animated*/) {
    // The layout is settled once the screen is on show.
    viewDidLayoutSubviews();
}

void OnboardingViewController::viewDidLayoutSubviews() {
    // The work waits for a later main-queue turn and may find the screen gone by then, hence the
    // weak reference.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    kit::MainQueue::main().async([weak] {
        auto screen = std::dynamic_pointer_cast<OnboardingViewController>(weak.lock());
        if (!screen) return;
        auto button = screen->continueButton();
        // One gradient is enough however often the layout settles.
        if (button->gradientLayers().empty()) addStandardGradient(*button);
    });
}

// Completion is recorded when the screen leaves the display, not at the `toHome` output.
void OnboardingViewController::viewDidDisappear(bool /*animated*/) {
    kit::UserDefaults::standard().setBool(true, DefaultsKeys::isOnboardingCompleted);
    if (auto client = Backend::client()) client->logEvent("onboarding_complete", {});
}

void OnboardingViewController::continueTapped() {
    if (viewModel) viewModel->handleContinue();
}

void OnboardingViewController::handleOutput(OnboardingViewModelOutput output) {
    switch (output) {
    case OnboardingViewModelOutput::reviewWithWait: {
        RateHelper::requestReview();
        auto button = continueButton();
        activityIndicator->startAnimating();
        activityIndicator->setColor(kit::Color::black());
        activityIndicator->setAlpha(1);
        // The button shows its "activityIndicator" 15 × 15, 10 points before its title.
        button->addChild("activityIndicator", activityIndicator);
        // A second tap during the wait would start another one, and the two would advance twice.
        button->setUserInteractionEnabled(false);
        // The wait keeps the screen alive until it has run.
        auto self = std::dynamic_pointer_cast<OnboardingViewController>(shared_from_this());
        // After 4 seconds the spinner is hidden, not removed, and the walk goes on: on the last of
        // three pages, index 2, `advance` finds 2 + 1 < 3 false and sends `toHome`.
        kit::MainQueue::main().asyncAfter(reviewWait, [self] {
            self->activityIndicator->setAlpha(0);
            self->continueButton()->setUserInteractionEnabled(true);
            self->viewModel->advance();
        });
        break;
    }
    case OnboardingViewModelOutput::toHome: {
        kit::log("toHome");
        // The tab bar, on the headshot home.
        if (auto stack = navigationController())
            stack->pushViewController(MainTabbarController::make(MainTabbarController::realisticAI), true);
        break;
    }
    }
}

int OnboardingViewController::numberOfItems(kit::CollectionView&, int /*section*/) {
    return viewModel ? static_cast<int>(viewModel->items.size()) : 0;
}

std::shared_ptr<kit::ReusableCell> OnboardingViewController::cellForItem(kit::CollectionView& view,
                                                                         kit::IndexPath indexPath) {
    auto cell =
        view.dequeue<OnboardingCollectionViewCell>(OnboardingCollectionViewCell::reuseIdentifier, indexPath);
    // An index outside the items leaves the cell unconfigured, but it is still returned to the
    // pager.
    if (cell && viewModel && indexPath.item >= 0 &&
        indexPath.item < static_cast<int>(viewModel->items.size()))
        cell->configure(viewModel->items[static_cast<std::size_t>(indexPath.item)]);
    return cell;
}

std::optional<kit::Size> OnboardingViewController::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    // Every page fills the pager; no insets or spacing.
    return view.bounds().size;
}

} // namespace lumo
