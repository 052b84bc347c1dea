/*
 * Fades in the launch picture, starts the launch decision once and turns the resulting route into
 * navigation. The view model is created when the view loads and started after the first
 * appearance, once the tracking question is answered or there is no tracking service. Its answer
 * comes back through navigate, which shows an alert, replaces the window's root with onboarding,
 * or pushes the tab bar and, for most routes, a further screen inside it.
 */
#include "Lumo/app/SplashViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/MainTabbarController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/app/SplashRouteDestination.h"
#include "Lumo/backend/AuthenticationService.h"
#include "Lumo/support/AlertHelper.h"

namespace lumo {

namespace {

// The two training routes share one screen; noInternet has none, because navigate answers it with
// an alert.
std::optional<ScreenName> screenFor(SplashRoute::Kind kind) {
    switch (kind) {
    case SplashRoute::Kind::headshot:
        return Screens::headshot;
    case SplashRoute::Kind::modelTrainingOngoing:
    case SplashRoute::Kind::styleTrainingOngoing:
        return Screens::creating;
    case SplashRoute::Kind::checkPage:
        return Screens::checked;
    case SplashRoute::Kind::resultsReady:
        return Screens::resultCards;
    case SplashRoute::Kind::onboarding:
        return Screens::onboarding;
    case SplashRoute::Kind::noInternet:
        break;
    }
    return std::nullopt;
}

} // namespace

void SplashViewController::viewDidLoad() {
    viewModel = std::make_shared<SplashViewModel>(std::make_shared<AuthenticationService>());
    // The controller must already be owned by a shared_ptr here, which is why this cannot move to
    // the constructor. The view model holds its delegate weakly, so the two do not keep each other
    // alive.
    viewModel->delegate = std::dynamic_pointer_cast<SplashViewController>(shared_from_this());
    appImage()->setAlpha(0);
}

void SplashViewController::viewDidAppear(bool /*animated*/) {
    auto image = appImage();
    // The duration has to be set before the alpha, since the change of alpha is what gets
    // animated.
    image->setAlphaAnimationDuration(fadeInDuration);
    image->setAlpha(1);
    // The launch runs once per screen, whatever the tracking answer.
    if (started_) return;
    started_ = true;
    // The tracking answer can come after this screen is gone; with a weak pointer such a late
    // answer does nothing.
    std::weak_ptr<SplashViewModel> weak = viewModel;
    auto start = [weak] {
        if (auto model = weak.lock()) model->start();
    };
    kit::MainQueue::main().async([start] {
        auto tracking = kit::Services::current().tracking;
        if (!tracking) {
            start();
            return;
        }
        // The answer may come on another thread; the launch works on the main queue.
        tracking->requestTracking([start](kit::TrackingAuthorizationStatus) { kit::onMain(start); });
    });
}

// Leaving the screen stops the document listener still held, so no further change reaches the
// launch through it.
void SplashViewController::viewDidDisappear(bool /*animated*/) {
    if (viewModel) viewModel->removeSnapshot();
}

void SplashViewController::navigate(const SplashRoute& route) {
    if (route.kind == SplashRoute::Kind::noInternet) {
        AlertHelper::showAlert(shared_from_this(), "No Internet", "Please check your internet connection",
                               kit::AlertStyle::alert, {AlertButtonType::OK}, [](AlertButtonType) {});
        // The launch screen stays in place: the view model keeps its network watcher for this
        // route and starts again when the connection returns.
        return;
    }
    auto name = screenFor(route.kind);
    if (!name) return;
    if (route.kind == SplashRoute::Kind::onboarding) {
        auto screen = kit::ScreenRegistry::shared().instantiate(*name);
        if (!screen) {
            kit::log("No screen registered for " + std::string(name->scene));
            return;
        }
        // Onboarding becomes the window's root instead of being pushed, so the launch screen is
        // not beneath it to go back to.
        auto stack = kit::NavigationController::withRoot(screen);
        stack->setInteractivePopGestureEnabled(false);
        if (auto window = kit::Window::key()) window->setRootViewController(stack);
        return;
    }

    // Every other route lands in the tab bar on "Realistic AI": the headshot home itself, or the
    // route's screen pushed on that tab's stack, so that going back leads to the headshot home.
    auto stack = navigationController();
    if (!stack) return;
    auto tabs = MainTabbarController::make(MainTabbarController::realisticAI);
    if (!stack->pushViewController(tabs, true)) return;
    stack->setInteractivePopGestureEnabled(false);
    if (route.kind == SplashRoute::Kind::headshot) return;

    auto screen = kit::ScreenRegistry::shared().instantiate(*name);
    if (!screen) {
        // A screen this build does not have: the headshot home stays.
        kit::log("No screen registered for " + std::string(name->scene));
        return;
    }
    // The values must arrive before the push, so that the screen already has them when it is
    // shown. Screens without this interface open without values.
    if (auto destination = std::dynamic_pointer_cast<SplashRouteDestination>(screen))
        destination->prepareForSplashRoute(route);
    const auto& tabStacks = tabs->viewControllers();
    // The index is checked against the number of tabs first; a missing tab, or one that is not a
    // navigation stack, leaves the headshot home showing.
    if (auto tabStack = std::dynamic_pointer_cast<kit::NavigationController>(
            tabStacks.size() > MainTabbarController::realisticAI
                ? tabStacks[MainTabbarController::realisticAI]
                : nullptr))
        tabStack->pushViewController(screen, false);
}

} // namespace lumo
