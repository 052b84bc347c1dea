/*
 * Follows the app's launch from its start to the first screen it opens. The launch checks the
 * network, signs in if there is no user, listens to the user's models and packs, waits three
 * seconds and then opens onboarding, the headshot home, the training progress, the result cards or
 * the checked screen. Tests seed the cloud and the defaults first, call launch, which also drains
 * the work due at once, and then move the queue's clock by hand. Changes made after launch stand
 * for snapshots or network events that arrive while the launch screen is up.
 */
#include "LaunchEnvironment.h"

#include "Kit/UI/AlertController.h"
#include "Kit/UI/TabBarController.h"
#include "Lumo/app/AppDelegate.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/app/MainTabbarController.h"
#include "Lumo/app/SplashViewController.h"
#include "Lumo/headshot/HeadshotViewController.h"
#include "Lumo/support/OnboardingViewController.h"

using namespace lumo;

namespace {

// Keeps strong pointers to the launch screen and its navigation stack from the latest launch. They
// keep both alive, so a test that checks what happens when the screen goes away must reset them
// first.
class SplashLaunch : public LaunchEnvironment {
  protected:
    // Starts the app as the shell does and runs everything due now.
    void launch() {
        AppDelegate::start(cloud, window);
        registerStubs();
        // Taken before the queue runs, because a route may later install a different root
        // controller. The ASSERT macros need this helper to return void.
        splashStack = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
        ASSERT_NE(splashStack, nullptr);
        splash = std::dynamic_pointer_cast<SplashViewController>(splashStack->topViewController());
        ASSERT_NE(splash, nullptr);
        // Runs what is due now and leaves the three-second wait pending, so a test can still
        // change things within it.
        queue->runUntilIdle();
    }
    void completeOnboarding() {
        kit::UserDefaults::standard().setBool(true, DefaultsKeys::isOnboardingCompleted);
    }
    // The id is the document's name in the path; a modelId among the fields is a separate value
    // and may differ.
    void putModel(const std::string& uid, const std::string& id, cloud::Fields fields) {
        cloud->putDocument("userModels/" + uid + "/models/" + id, std::move(fields));
    }
    void putPack(const std::string& uid, const std::string& model, const std::string& id,
                 cloud::Fields fields) {
        cloud->putDocument("userModels/" + uid + "/models/" + model + "/packs/" + id, std::move(fields));
    }
    // The screen a route shows over the launch screen: inside the tab bar pushed over it.
    [[nodiscard]] std::shared_ptr<kit::ViewController> pushedOverSplash() const {
        auto& stack = splashStack->viewControllers();
        // A stack of one holds just the launch screen, so null means that no route has opened
        // anything yet.
        return stack.size() > 1 ? shownIn(stack.back()) : nullptr;
    }

    // Every screen the launch opened: the tab bars over the launch screen and what each holds.
    [[nodiscard]] std::vector<std::string> openedScreens() const {
        std::vector<std::string> names;
        const auto& stack = splashStack->viewControllers();
        // Starts at 1 to pass over the launch screen itself.
        for (std::size_t i = 1; i < stack.size(); ++i) {
            auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(stack[i]);
            // Looks into one tab, the one at MainTabbarController::realisticAI, so a screen opened
            // in another tab would not be listed.
            auto tab = tabs ? std::dynamic_pointer_cast<kit::NavigationController>(
                                  tabs->viewControllers()[MainTabbarController::realisticAI])
                            : nullptr;
            // Leaves out an entry that is no tab bar or whose tab holds no navigation stack.
            if (!tab) continue;
            for (const auto& screen : tab->viewControllers())
                names.push_back(screen->className());
        }
        return names;
    }

    std::shared_ptr<kit::NavigationController> splashStack;
    std::shared_ptr<SplashViewController> splash;
};

} // namespace

TEST_F(SplashLaunch, FirstRunOnlineOpensOnboardingAsNewRootThreeSecondsAfterTheFirstEmptySnapshot) {
    launch();
    EXPECT_EQ(fakes->tracking->requests, 1);
    int online = lineOf("Internet Connection Available!");
    int signedIn = lineOf("Authentication success!");
    int state = lineOf("state:sessionFirst");
    ASSERT_GE(online, 0);
    // Log positions prove the order of the steps: the network check, then sign-in, then the route
    // state.
    EXPECT_GT(signedIn, online);
    EXPECT_GT(state, signedIn);
    ASSERT_TRUE(cloud->currentUser().has_value()); // signed in anonymously
    EXPECT_EQ(cloud->clearPersistenceCount(), 1);

    // 2.9 seconds is just short of the wait, so the root must be unchanged; the 0.2 that follow
    // bring the total to 3.1 and past it.
    queue->advance(2.9);
    EXPECT_EQ(window->rootViewController(), splashStack);

    queue->advance(0.2);
    auto stack = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
    // Onboarding replaces the root controller instead of being pushed, so there is no launch
    // screen beneath it to go back to.
    ASSERT_NE(stack, splashStack);
    ASSERT_NE(stack, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<OnboardingViewController>(stack->topViewController()), nullptr);
    EXPECT_FALSE(stack->interactivePopGestureEnabled());
    // The launch screen is gone and its listener with it.
    splash.reset();
    splashStack.reset();
    // The fixture has let go of both pointers by now, so nothing here keeps the launch screen and
    // its listener alive.
    queue->runUntilIdle();
    EXPECT_EQ(launchListenerCount(), 0u);
}

TEST_F(SplashLaunch, OnboardingDoneWithoutAModelPushesTheHeadshotHome) {
    completeOnboarding();
    launch();
    queue->advance(3.0);
    EXPECT_NE(std::dynamic_pointer_cast<HeadshotViewController>(pushedOverSplash()), nullptr);
    // Unlike onboarding, the home is pushed over the launch screen and the root stays the same.
    EXPECT_EQ(window->rootViewController(), splashStack);
}

TEST_F(SplashLaunch, ARestoredUserIsNotSignedInAgainAndStillOnboardsWhileOnboardingIsIncomplete) {
    cloud->setCurrentUid("u1");
    putModel("u1", "m1", {{"modelId", "m1"}, {"status", 1}});
    // A finished pack would lead to the result cards, but unfinished onboarding comes first.
    putPack("u1", "m1", "p1", {{"status", 3}, {"packDate", "2024-03-05 14:07:09 +0000"}});
    launch();
    EXPECT_EQ(cloud->currentUser()->uid, "u1");
    // Persistence is cleared once for a restored user too, not just after a new sign-in.
    EXPECT_EQ(cloud->clearPersistenceCount(), 1);
    EXPECT_GE(lineOf("currentUserId: u1"), 0);
    queue->advance(3.0);
    auto stack = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
    EXPECT_NE(std::dynamic_pointer_cast<OnboardingViewController>(stack->topViewController()), nullptr);
}

TEST_F(SplashLaunch, PackStatusDecidesTheRoute) {
    struct Case {
        const char* name;
        cloud::Value status;
        SplashRoute::Kind route;
        bool failed = false;
    };
    // Just the integer 3 opens the results here; a missing status or the text "3" counts as still
    // training. Likewise the integer -1 marks the pack as failed while the text "-1" does not, and
    // a failed pack still goes to the progress screen.
    const std::array cases{
        Case{"status 1", 1, SplashRoute::Kind::styleTrainingOngoing},
        Case{"status 2", 2, SplashRoute::Kind::styleTrainingOngoing},
        Case{"status missing", cloud::Value(), SplashRoute::Kind::styleTrainingOngoing},
        Case{"status as text", "3", SplashRoute::Kind::styleTrainingOngoing},
        Case{"status 3", 3, SplashRoute::Kind::resultsReady},
        Case{"failed status -1", -1, SplashRoute::Kind::styleTrainingOngoing, true},
        Case{"failed status as text", "-1", SplashRoute::Kind::styleTrainingOngoing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh ids keep the cases apart: a new uid hides the documents of earlier cases, and a
        // new pack id avoids the flag that opened results leave in the defaults.
        std::string uid = std::string("u-") + kit::uuidString();
        cloud->setCurrentUid(uid);
        completeOnboarding();
        putModel(uid, "doc-1", {{"modelId", "backend-model"}, {"gender", "Male"}, {"status", 1}});
        cloud::Fields pack{{"packDate", "2024-03-05 14:07:09 +0000"}};
        if (!c.status.isNull()) pack["status"] = c.status;
        std::string packId = kit::uuidString();
        putPack(uid, "doc-1", packId, pack);

        launch();
        queue->advance(3.0);
        auto screen = std::dynamic_pointer_cast<RouteStubScreen>(pushedOverSplash());
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->received.has_value());
        EXPECT_EQ(screen->received->kind, c.route);
        EXPECT_EQ(screen->received->packFailed, c.failed) << "the progress screen learns of a failed pack";
        auto& checker = PhotoChecker::shared();
        // The checker gets the document id "doc-1", not the modelId field, so later lookups by
        // path work.
        EXPECT_EQ(checker.resultedModelId, "doc-1");
        EXPECT_EQ(checker.resultedPackId, packId);
        EXPECT_EQ(checker.packSelectedModelId, "doc-1");
        EXPECT_EQ(checker.packSelectedGender, GenderTypes::male);
        if (c.route == SplashRoute::Kind::resultsReady) {
            EXPECT_EQ(screen->className(), "ResultCardsViewController");
            EXPECT_EQ(screen->received->modelId, "doc-1");
            EXPECT_EQ(screen->received->packId, packId);
            // Opening the results stores a flag under the pack's id; a pack still in training must
            // not get one, or its results would later count as already seen.
            EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(packId));
        } else {
            EXPECT_EQ(screen->className(), "CreatingViewController");
            EXPECT_TRUE(screen->received->opensTrainingProgress()); // opened at launch
            EXPECT_GE(lineOf("state:styleTrainingOngoing"), 0);
            EXPECT_FALSE(kit::UserDefaults::standard().boolForKey(packId));
        }
        // Settles what this case left behind before the next one launches again.
        queue->runUntilIdle();
    }
}

TEST_F(SplashLaunch, AFinishedPackOpensTheResultCardsOnceThenTheCheckedScreen) {
    cloud->setCurrentUid("u1");
    completeOnboarding();
    putModel("u1", "m1", {{"modelId", "m1"}});
    // Status 4 is finished as well: the limit is "above two", not exactly 3.
    putPack("u1", "m1", "p1", {{"status", 4}, {"packDate", "2024-03-05 14:07:09 +0000"}});
    launch();
    queue->advance(3.0);
    EXPECT_GE(lineOf("state:resultsReady(modelId: m1, pack: p1)"), 0);
    EXPECT_EQ(pushedOverSplash()->className(), "ResultCardsViewController");

    // Next launch: same newest pack.
    launch();
    queue->advance(3.0);
    auto screen = std::dynamic_pointer_cast<RouteStubScreen>(pushedOverSplash());
    ASSERT_NE(screen, nullptr);
    // The first launch stored the flag for "p1", so the same pack now leads to the check page and
    // not to the cards again.
    EXPECT_EQ(screen->className(), "CheckedViewController");
    EXPECT_EQ(screen->received->kind, SplashRoute::Kind::checkPage);
    // A model without "gender" trains packs for women.
    EXPECT_EQ(PhotoChecker::shared().packSelectedGender, GenderTypes::female);
}

TEST_F(SplashLaunch, OnlyThePackWithTheLatestPackDateDecides) {
    cloud->setCurrentUid("u1");
    completeOnboarding();
    putModel("u1", "m1", {{"modelId", "m1"}});
    // Ids sort the other way round from the dates.
    putPack("u1", "m1", "a-newest", {{"status", 1}, {"packDate", "2024-03-05 14:07:09 +0000"}});
    // This pack is finished, so picking it by mistake would open the result cards and not the
    // progress screen.
    putPack("u1", "m1", "b-older", {{"status", 3}, {"packDate", "2024-03-05 09:15:00 +0000"}});
    launch();
    queue->advance(3.0);
    EXPECT_EQ(PhotoChecker::shared().resultedPackId, "a-newest");
    EXPECT_EQ(pushedOverSplash()->className(), "CreatingViewController");
    // A finished pack that is not the newest is passed over and is not marked as seen either.
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("b-older"));
}

TEST_F(SplashLaunch, AModelWithoutPacksWaitsOnTheLaunchScreenUntilAPackArrives) {
    cloud->setCurrentUid("u1");
    completeOnboarding();
    putModel("u1", "m1", {{"modelId", "m1"}});
    launch();
    // Well beyond the three-second wait: a model without packs starts no route, unlike a user
    // without models, who gets the home.
    queue->advance(10);
    EXPECT_EQ(pushedOverSplash(), nullptr);
    putPack("u1", "m1", "p1", {{"status", 1}, {"packDate", "2024-03-05 14:07:09 +0000"}});
    // Delivers the new pack's snapshot first, so that the wait it starts is under way when the
    // clock moves on.
    queue->runUntilIdle();
    queue->advance(3.0);
    EXPECT_EQ(pushedOverSplash()->className(), "CreatingViewController");
    // The launch screen has disappeared: its pack listener is gone.
    queue->runUntilIdle();
    EXPECT_EQ(launchListenerCount(), 0u);
}

TEST_F(SplashLaunch, OfflineShowsTheAlertAndTheWatcherRestartsTheLaunchOnce) {
    completeOnboarding();
    // No flags set means the network cannot be reached; this has to happen before launch, which
    // checks at once.
    fakes->reachabilityFlags->flags = 0;
    launch();
    EXPECT_GE(lineOf("Internet Connection not Available!"), 0);
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(splash->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "No Internet");
    EXPECT_EQ(alert->message(), "Please check your internet connection");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, "OK");
    EXPECT_FALSE(cloud->currentUser().has_value());

    ASSERT_EQ(fakes->monitors.size(), 1u);
    // The flags change before the monitor reports it, so the restarted launch finds the network
    // when it checks again.
    fakes->reachabilityFlags->flags = kit::ReachabilityFlag::reachable;
    fakes->monitors[0]->change(kit::Connection::wifi);
    queue->runUntilIdle();
    EXPECT_GE(lineOf("Authentication success!"), 0);
    // The network flickers again while the launch signs in and waits: still one launch.
    fakes->monitors[0]->change(kit::Connection::cellular);
    fakes->monitors[0]->change(kit::Connection::wifi);
    queue->runUntilIdle();
    queue->advance(3.0);
    EXPECT_NE(std::dynamic_pointer_cast<HeadshotViewController>(pushedOverSplash()), nullptr);
    // Three change events led to one home screen, so the repeated ones did not start launches of
    // their own.
    EXPECT_EQ(openedScreens(), std::vector<std::string>{"HeadshotViewController"});

    // Once a screen is open, a later return of the network does not launch again.
    fakes->monitors[0]->change(kit::Connection::wifi);
    queue->runUntilIdle();
    queue->advance(3.0);
    // Two entries are the launch screen and the single tab bar over it.
    EXPECT_EQ(splashStack->viewControllers().size(), 2u);
    // The first, offline attempt logged the other message, so this one line belongs to the
    // restart, and the later events added none.
    EXPECT_EQ(countOf("Internet Connection Available!"), 1);
}

TEST_F(SplashLaunch, ASignInFailureLogsFailureAndStaysOnTheLaunchScreen) {
    completeOnboarding();
    cloud->fail("signInAnonymously", cloud::Error::unavailable("down"));
    launch();
    EXPECT_GE(lineOf("failure"), 0);
    EXPECT_LT(lineOf("Authentication success!"), 0);
    // Ten seconds without a change show that a failed sign-in neither opens the home nor retries
    // on its own in that time.
    queue->advance(10);
    EXPECT_EQ(splashStack->viewControllers().size(), 1u);
    // The models are followed only once there is a user, so a failed sign-in leaves no listener
    // behind.
    EXPECT_EQ(launchListenerCount(), 0u);
}

TEST_F(SplashLaunch, AModelsListenerErrorIsLoggedAndALaterSnapshotStillRoutes) {
    cloud->setCurrentUid("u1");
    completeOnboarding();
    // The first listener is the app's message inbox (the user is restored), the second the models'.
    cloud->fail("addQueryListener", cloud::Error::permissionDenied("no"), 2);
    launch();
    EXPECT_GE(lineOf("Error when fetching models: permission-denied: no"), 0);
    queue->advance(5);
    // An error is not taken for an empty list of models, which would have opened the headshot
    // home.
    EXPECT_EQ(pushedOverSplash(), nullptr);
    putModel("u1", "m1", {{"modelId", "m1"}});
    putPack("u1", "m1", "p1", {{"status", 2}, {"packDate", "2024-03-05 14:07:09 +0000"}});
    // The listener still delivers after its error, so documents that arrive later route the launch
    // as usual.
    queue->runUntilIdle();
    queue->advance(3.0);
    EXPECT_EQ(pushedOverSplash()->className(), "CreatingViewController");
}

TEST_F(SplashLaunch, PackChangesWithinTheWaitOpenOneScreenForTheLatestState) {
    struct Case {
        const char* name;
        cloud::Fields first, later;
        std::vector<std::string> opened;
    };
    const std::string date = "2024-03-05 14:07:09 +0000";
    // Whatever changes during the wait, the list must end with one route screen on top of the
    // home, chosen by the later state. In the last case the pack is finished from the start, and
    // the change must still lead to the cards, not to the screen for results already seen.
    const std::array cases{
        Case{"status 1 then 2",
             {{"status", 1}},
             {{"status", 2}},
             {"HeadshotViewController", "CreatingViewController"}},
        Case{"status 1 then 3",
             {{"status", 1}},
             {{"status", 3}},
             {"HeadshotViewController", "ResultCardsViewController"}},
        Case{"a finished pack whose document changes",
             {{"status", 3}},
             {{"status", 3}, {"totalImageCount", 8}},
             {"HeadshotViewController", "ResultCardsViewController"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string uid = "u-" + kit::uuidString(), packId = kit::uuidString();
        cloud->setCurrentUid(uid);
        completeOnboarding();
        putModel(uid, "m1", {{"modelId", "m1"}});
        auto first = c.first, later = c.later;
        // Both versions carry the same date, so the pack stays the newest and the other fields are
        // all that changes.
        first["packDate"] = later["packDate"] = date;
        putPack(uid, "m1", packId, first);
        launch();
        // Stops halfway through the three seconds, so the second version arrives while the first
        // route is still waiting.
        queue->advance(1.5);
        putPack(uid, "m1", packId, later);
        queue->runUntilIdle();
        queue->advance(1.5);
        // Gives a second wait, had the change started one, time to run out and show up as an extra
        // screen.
        queue->advance(10);
        EXPECT_EQ(openedScreens(), c.opened);
        if (c.opened.back() == "ResultCardsViewController") {
            auto cards = std::dynamic_pointer_cast<RouteStubScreen>(pushedOverSplash());
            ASSERT_NE(cards, nullptr);
            // The cards must be for the pack that changed, not just be the right kind of screen.
            EXPECT_EQ(cards->received->packId, packId);
        }
        queue->runUntilIdle();
    }
}
