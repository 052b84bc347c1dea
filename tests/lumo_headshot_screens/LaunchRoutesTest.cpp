// The launch opens the studio's screens where the user's work stands.
#include "HeadshotScreenTest.h"

#include "Lumo/app/AppDelegate.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/headshot/CheckedViewController.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/ResultCardsViewController.h"

using namespace lumo;
using lumo::testing::HeadshotScreenTest;

namespace {

class LaunchRoutes : public HeadshotScreenTest {
  protected:
    // The base constructor has already signed in "u1", the user whose model is stored here.
    // Onboarding is marked as done so that the launch goes on to the state of the work. The model
    // stays the same in all the tests; the pack decides the route.
    LaunchRoutes() {
        kit::UserDefaults::standard().setBool(true, DefaultsKeys::isOnboardingCompleted);
        cloud->putDocument("userModels/u1/models/m1",
                           {{"modelId", "m1"}, {"gender", "female"}, {"status", 1}});
    }
    // Starts the app and waits out the launch decision; answers the screen it opened.
    std::shared_ptr<kit::ViewController> launch() {
        // The queue is drained before the clock moves, so that the cloud's answers are in when the
        // waiting time runs out. The screen is read from the window because the app builds its own
        // stack and the fixture's home stays null.
        AppDelegate::start(cloud, window);
        queue->runUntilIdle();
        queue->advance(3.0);
        settle();
        return lumo::testing::shownIn(window->rootViewController());
    }
    // Writes to one fixed path, so a second call changes the status of the same pack. The tests
    // use 1 for running, 3 for finished and -1 for failed.
    void putPack(cloud::Value status) {
        cloud->putDocument("userModels/u1/models/m1/packs/p1",
                           {{"status", status}, {"packDate", "2024-03-05 14:07:09 +0000"}});
    }
};

} // namespace

TEST_F(LaunchRoutes, WorkStillRunningReopensTheProgressWithTheMinutesLeft) {
    putPack(1);
    kit::UserDefaults::standard().setInteger(12, DefaultsKeys::counterCount);
    auto progress = std::dynamic_pointer_cast<CreatingViewController>(launch());
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->openedAtLaunch);
    EXPECT_EQ(progress->counter, 12);
    // The screen does not follow the pack at once, so the clock has to pass this delay before the
    // identifiers are set.
    queue->advance(CreatingViewController::followDelay);
    EXPECT_EQ(progress->followedModelId(), "m1");
    EXPECT_EQ(progress->followedPackId(), "p1");
    // The pack finishes while it is being followed; the screen must react to the changed document
    // without a new launch.
    putPack(3);
    queue->runUntilIdle();
    EXPECT_NE(progress->presentedViewController(), nullptr);
}

TEST_F(LaunchRoutes, AFinishedPackOpensItsCardsOnceThenTheCheckedScreen) {
    putPack(3);
    // Queued before the launch, because the cards ask for their results while it runs.
    cloud->queueReply("getResult",
                      cloud::Value(cloud::Value::Map{
                          {"body", cloud::Value::Map{{"results", cloud::Value::List{"https://a/1.jpg"}}}}}));
    auto cards = std::dynamic_pointer_cast<ResultCardsViewController>(launch());
    ASSERT_NE(cards, nullptr);
    ASSERT_EQ(cloud->callsNamed("getResult").size(), 1u);
    const auto request = cloud->callsNamed("getResult")[0].data;
    EXPECT_EQ(request["modelId"].asString(), "m1");
    EXPECT_EQ(request["packId"].asString(), "p1");
    EXPECT_EQ(cards->countLabel()->text(), "1");

    // The same pack, still finished, leads elsewhere on the second launch: the first one left a
    // mark that its cards were shown.
    EXPECT_NE(std::dynamic_pointer_cast<CheckedViewController>(launch()), nullptr);
}

TEST_F(LaunchRoutes, AFailedPackOpensTheProgressScreenWithItsErrorAndTheWayBackToTheHome) {
    putPack(-1);
    auto progress = std::dynamic_pointer_cast<CreatingViewController>(launch());
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->showsFailure()) << "no wait for what the launch already knows";
    EXPECT_TRUE(tapAlert("OK"));
    settle();
    EXPECT_NE(std::dynamic_pointer_cast<HeadshotViewController>(
                  lumo::testing::shownIn(window->rootViewController())),
              nullptr);
}
