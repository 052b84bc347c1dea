/*
 * Tests the frame around the app's features: network checks, the tab bar, and the base screen that
 * shows a loading overlay and opens other screens. Fakes stand in for the reachability services,
 * and a manual main queue lets each test see the state before and after queued work. Network
 * changes travel from a fake monitor through the handler to a delegate. Screens are created
 * through a shared registry that maps names to factories, so a name must be registered before it
 * is opened, and pushing needs a navigation controller around the opener.
 */
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/InternetReachability.h"
#include "Lumo/app/MainTabbarController.h"
#include "Lumo/app/ReachabilityHandler.h"

#include <gtest/gtest.h>

using namespace lumo;
using kit::testing::FakeServices;

TEST(InternetReachability, AnswersFromTheReachableAndConnectionRequiredFlags) {
    auto fakes = FakeServices::install();
    struct Case {
        // Empty means that the flags could not be read, which differs from zero, where they were
        // read and none was set. Both count as not connected.
        std::optional<std::uint32_t> flags;
        bool connected;
    };
    // Connected means that reachable is set and connectionRequired is not. The transient flag
    // changes nothing, and reachable together with connectionRequired is still offline.
    const std::array cases{
        Case{kit::ReachabilityFlag::reachable, true},
        Case{kit::ReachabilityFlag::reachable | kit::ReachabilityFlag::transientConnection, true},
        Case{kit::ReachabilityFlag::reachable | kit::ReachabilityFlag::connectionRequired, false},
        Case{kit::ReachabilityFlag::connectionRequired, false},
        Case{0u, false},
        Case{std::nullopt, false}, // reading the flags failed
    };
    for (const auto& c : cases) {
        fakes->reachabilityFlags->flags = c.flags;
        // The 99 only labels the failed-read case in a failure message, since there are no flags
        // to print.
        EXPECT_EQ(InternetReachability::isConnectedToNetwork(), c.connected) << (c.flags ? *c.flags : 99);
    }
}

namespace {
// Counts the calls instead of setting a flag, so that repeated notifications can be told apart
// from a single one.
struct CountingDelegate : ReachabilityHandlerDelegate {
    int calls = 0;
    void networkBecameReachable() override { ++calls; }
};
} // namespace

TEST(ReachabilityHandler, CallsItsDelegateOnEveryReachableChangeWhileAlive) {
    auto queue = kit::ManualMainQueue::install();
    auto fakes = FakeServices::install();
    auto delegate = std::make_shared<CountingDelegate>();
    auto handler = std::make_unique<ReachabilityHandler>();
    handler->delegate = delegate;
    // Constructing the handler is enough to create and start its monitor; no separate start call
    // is needed.
    ASSERT_EQ(fakes->monitors.size(), 1u);
    // The test keeps its own reference, so the monitor can still be examined and triggered after
    // the handler is destroyed.
    auto monitor = fakes->monitors[0];
    EXPECT_TRUE(monitor->started);

    monitor->change(kit::Connection::unavailable);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->calls, 0);

    monitor->change(kit::Connection::wifi);
    // The same connection reported twice must give two calls: changes are passed on without
    // comparing them to the last one.
    monitor->change(kit::Connection::wifi);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->calls, 2);

    // With cellular not allowed, a cellular connection does not count as reachable and the total
    // stays at 2. Allowing it again lets the same change through.
    monitor->allowsCellular = false;
    monitor->change(kit::Connection::cellular);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->calls, 2);
    monitor->allowsCellular = true;
    monitor->change(kit::Connection::cellular);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->calls, 3);

    // Destroying the handler must stop the monitor and end delivery; the change sent afterwards
    // leaves the count at 3.
    handler.reset();
    EXPECT_FALSE(monitor->started);
    monitor->change(kit::Connection::wifi);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->calls, 3);
}

TEST(ReachabilityHandler, StaysSilentWhenNoMonitorCanBeMade) {
    auto queue = kit::ManualMainQueue::install();
    auto fakes = FakeServices::install();
    // Set before the handler is built, because its constructor is where the monitor is requested.
    fakes->monitorCreationFails = true;
    ReachabilityHandler handler;
    EXPECT_EQ(handler.reachability, nullptr);
    // A stray notification without a monitor object is ignored.
    kit::NotificationCenter::defaultCenter().post(kit::ReachabilityMonitor::reachabilityChangedNotification);
}

TEST(MainTabbarController, FourTitledTabsWithTheirTintsAndNoBarAbove) {
    auto queue = kit::ManualMainQueue::install();
    auto tabs = std::make_shared<MainTabbarController>();
    auto navigation = kit::NavigationController::withRoot(tabs);
    // Becoming the root of a navigation controller is enough here: the bar is hidden without the
    // tabs being shown or the queue being run.
    ASSERT_TRUE(navigation->isNavigationBarHidden());
    ASSERT_EQ(tabs->items().size(), 4u);
    std::vector<std::string> titles;
    for (const auto& item : tabs->items())
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"AI Art", "AI Video", "My Arts", "Realistic AI"}));
    EXPECT_EQ(tabs->appearance.tintColor, kit::Color::white());
    EXPECT_EQ(tabs->appearance.unselectedItemTintColor, (kit::Color{0.43, 0.43, 0.43, 1}));
    EXPECT_EQ(tabs->appearance.barTintColor, kit::Color::clear());
    EXPECT_FALSE(tabs->appearance.hasBackgroundImage);
}

namespace {
// Adds nothing to the base class, so whatever the tests see comes from BaseViewController itself.
struct Screen : BaseViewController {
    Screen() : BaseViewController("Screen") {}
};
} // namespace

TEST(BaseViewController, LoadingOverlayFollowsOnTheMainQueueAndActionsNeedAStack) {
    auto queue = kit::ManualMainQueue::install();
    auto screen = std::make_shared<Screen>();
    screen->loadViewIfNeeded();
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    screen->showLoading(true);
    // The request is only queued at this point; the overlay changes once the queue runs, both for
    // showing and for hiding.
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    queue->runUntilIdle();
    EXPECT_TRUE(screen->progressOverlay()->isShowing());
    screen->showLoading(false);
    queue->runUntilIdle();
    EXPECT_FALSE(screen->progressOverlay()->isShowing());

    screen->openSettings(); // no stack: nothing happens

    // Registers a plain screen under the name that openGenerating looks up, so the push can be
    // tested without the real screen.
    kit::ScreenRegistry::shared().registerScreen("Generating", "GeneratingViewController",
                                                 [] { return std::make_shared<Screen>(); });
    auto navigation = kit::NavigationController::withRoot(screen);
    screen->openGenerating();
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

namespace {
// Keeps every input in a list rather than only the last, so a second delivery would be noticed as
// well.
struct WaitStandIn : BaseViewController, TakesInput<GeneratingInput> {
    WaitStandIn() : BaseViewController("WaitStandIn") {}
    void take(const GeneratingInput& input) override { taken.push_back(input.comingPageType); }
    std::vector<PageType> taken;
};
} // namespace

// Screens of other features are opened by name with their input: the input reaches the screen
// before it is pushed, and a screen registered under that name that does not take the input is
// not pushed at all (rather than shown unprepared).
TEST(BaseViewController, OpensAScreenByNameWithItsInputAndRefusesOneThatTakesOtherInput) {
    auto queue = kit::ManualMainQueue::install();
    // The registry is shared by the whole process; a feature name used only here avoids replacing
    // another screen's factory.
    constexpr kit::ScreenName taker{"OpenTest", "WaitStandIn"};
    constexpr kit::ScreenName other{"OpenTest", "Screen"};
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen(taker, [] { return std::make_shared<WaitStandIn>(); });
    registry.registerScreen(other, [] { return std::make_shared<Screen>(); });
    auto root = std::make_shared<Screen>();
    auto navigation = kit::NavigationController::withRoot(root);

    // The factory does produce a screen, but Screen takes no GeneratingInput, so the caller gets
    // null and the stack keeps its single entry.
    EXPECT_EQ(root->open(other, GeneratingInput{PageType::photo}), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    auto opened = std::dynamic_pointer_cast<WaitStandIn>(root->open(taker, GeneratingInput{PageType::video}));
    ASSERT_NE(opened, nullptr);
    // Exactly one entry proves that the input was handed over once, with the page type unchanged.
    EXPECT_EQ(opened->taken, std::vector<PageType>{PageType::video});
    // The returned pointer is the very screen on top of the stack, so a caller can go on using it.
    EXPECT_EQ(navigation->viewControllers().back(), opened);
}
