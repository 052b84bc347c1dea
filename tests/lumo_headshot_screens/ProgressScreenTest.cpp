// The training-progress screen: its countdown, the pack it follows, the ready sheet, failures,
// "Notify Me When Ready", and what it leaves behind.
#include "HeadshotScreenTest.h"

#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/ResultCardsViewController.h"
#include "Lumo/headshot/TakeLookViewController.h"

#include <gmock/gmock.h>

using namespace lumo;
using lumo::testing::HeadshotScreenTest;

namespace {

// Drives the training-progress screen with a scripted cloud and a queue whose clock the tests move
// by hand, then checks what the screen shows, stores and lets go of. The constructor names model
// m1 and pack p1 as the current request and writes that pack as unfinished. A test opens the
// screen, advances the queue past the follow delay so that the listener starts, then rewrites the
// pack document to report progress, failure or the finish. The queue has to run between a write
// and its check, because the screen reacts through it. PhotoChecker and the user defaults are
// shared state, so cases that loop set them again themselves.
class ProgressScreen : public HeadshotScreenTest {
  protected:
    // The two ids spell the same document path that putPack writes, so the screen finds a pack to
    // follow. Status 1 keeps that pack unfinished: a test has to move it to 3 or -1 itself.
    ProgressScreen() {
        auto& checker = PhotoChecker::shared();
        checker.resultedModelId = "m1";
        checker.resultedPackId = "p1";
        putPack("p1", 1, "2024-03-05 14:07:09 +0000");
    }
    // Writing the same id again stands for a status change on the server. The status is a
    // cloud::Value rather than an int, so a test can store the text "3" as well as the number 3.
    void putPack(const std::string& id, cloud::Value status, const std::string& date) {
        cloud->putDocument("userModels/u1/models/m1/packs/" + id, {{"status", status}, {"packDate", date}});
    }
    // The minutes go in through the callback handed to open, as a real opener would set them. The
    // default of 45 is far more than the pack tests let pass while the countdown runs.
    std::shared_ptr<CreatingViewController> openProgress(int counter = 45) {
        return open<CreatingViewController>(Screens::creating,
                                            [counter](CreatingViewController& s) { s.counter = counter; });
    }
    // The screen follows its pack five seconds after it shows.
    void waitForFollow() {
        // Both steps are needed: advancing the clock fires the delayed start, and draining the
        // queue then carries out whatever work that start put there.
        queue->advance(CreatingViewController::followDelay);
        queue->runUntilIdle();
    }
    // An absent key gives nullopt, which keeps "nothing stored" apart from a stored number.
    // std::get throws if the value is held as another type, so the count must be kept as a 64-bit
    // integer.
    [[nodiscard]] std::optional<std::int64_t> storedCounter() const {
        auto value = kit::UserDefaults::standard().valueForKey(DefaultsKeys::counterCount);
        if (!value) return std::nullopt;
        return std::get<std::int64_t>(*value);
    }
};

} // namespace

// Starting at 4 lets the whole count run out in about four minutes. "Generating images..." stands
// at both ends: before the first tick, and again once the last minute is used up.
TEST_F(ProgressScreen, TheCountdownMovesOnceAMinuteAndStoresWhatIsLeft) {
    auto screen = openProgress(4);
    EXPECT_EQ(screen->titleLabel()->text(), "We are working\non your photos");
    EXPECT_EQ(screen->subtitle()->text(),
              "Don’t worry! The first time takes longer, the next\nwill take less than 1 minute!");
    EXPECT_EQ(screen->notifyButton()->title(), "Notify Me When Ready");
    EXPECT_EQ(screen->timeLabel()->text(), "Generating images...");
    EXPECT_EQ(screen->loaderImage()->spinPeriod(), 2.0);
    EXPECT_EQ(storedCounter(), 4);

    // 59.5 + 1 = 60.5 seconds, half a second past the first tick, so the whole minutes added later
    // stay clear of the tick edges. Two more minutes make 180.5 seconds and three ticks: 4 - 3 =
    // 1.
    queue->advance(59.5);
    EXPECT_EQ(screen->timeLabel()->text(), "Generating images...");
    queue->advance(1);
    EXPECT_EQ(screen->timeLabel()->text(), "Estimated time: 3 minutes");
    EXPECT_EQ(storedCounter(), 3);
    queue->advance(2 * 60);
    EXPECT_EQ(screen->timeLabel()->text(), "Estimated time: 1 minutes");
    // The fourth tick, at 240.5 seconds, finds one minute left. The text goes back to the general
    // wording and the stored count stays at 1 instead of falling to 0.
    queue->advance(60);
    EXPECT_EQ(screen->timeLabel()->text(), "Generating images...");
    EXPECT_EQ(storedCounter(), 1);
}

// The stored count matters only to a screen prepared for a splash route. With 45 set by the opener
// and 12 stored, a normal opening keeps 45 and a restored one takes 12; with nothing stored, the
// restored one falls back to 5.
TEST_F(ProgressScreen, TheOpenersMinutesStandAndOnlyARestoredScreenTakesTheStoredOnes) {
    struct Case {
        const char* name;
        bool openedAtLaunch;
        std::optional<int> stored;
        int expected;
    };
    const Case cases[] = {
        {"after a training request", false, 12, 45},
        {"restored at launch", true, 12, 12},
        {"restored at launch, nothing stored", true, std::nullopt, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.reset();
        // The defaults outlive a case, so "nothing stored" needs the key removed. Otherwise the
        // count left by the case before would be read.
        if (c.stored)
            kit::UserDefaults::standard().setInteger(*c.stored, DefaultsKeys::counterCount);
        else
            kit::UserDefaults::standard().removeObjectForKey(DefaultsKeys::counterCount);
        // The 45 is set before the route is prepared, so a restored screen has to override an
        // opener's number and not merely fill in a missing one.
        auto screen = open<CreatingViewController>(Screens::creating, [&c](CreatingViewController& s) {
            s.counter = 45;
            if (c.openedAtLaunch)
                s.prepareForSplashRoute(SplashRoute::make(SplashRoute::Kind::styleTrainingOngoing));
        });
        EXPECT_EQ(screen->counter, c.expected);
        // One tick takes a minute off each starting value: 45 reads 44, 12 reads 11 and 5 reads 4.
        queue->advance(CreatingViewController::tickInterval);
        EXPECT_EQ(screen->timeLabel()->text(),
                  "Estimated time: " + std::to_string(c.expected - 1) + " minutes");
    }
}

// Takes p1 through statuses 1, 2, 3 and 4 and then on to the cards and back. The sheet may open at
// 3 only, and only for the pack the request made.
TEST_F(ProgressScreen, TheReadySheetOpensOnceWhenThePackTheRequestMadeIsFinished) {
    auto screen = openProgress();
    // The screen appeared as the push began; opening it waited for the push to end.
    queue->advance(CreatingViewController::followDelay - kit::NavigationController::transitionDuration - 0.1);
    EXPECT_EQ(cloud->activeListenerCount(), 0u);
    // The last tenth of a second completes the follow delay. No listener just before it and one
    // just after pin the start to that moment.
    queue->advance(0.1);
    queue->runUntilIdle();
    EXPECT_EQ(cloud->activeListenerCount(), 1u);
    EXPECT_TRUE(log.contains("currentUserId: u1"));

    // Status 2 is still unfinished. The second pack has status 3 and a date one day later, so a
    // screen that took the newest or any finished pack of the model would open the sheet here.
    putPack("p1", 2, "2024-03-05 14:07:09 +0000");
    // Another pack of the same model, finished and dated later: not this request's pack.
    putPack("old", 3, "2024-03-06 08:00:00 +0000");
    queue->runUntilIdle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    putPack("p1", 3, "2024-03-05 14:07:09 +0000");
    queue->runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<TakeLookViewController>(screen->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), "Your photos are ready");
    EXPECT_EQ(sheet->descLabel()->text(), "We’ve AI generated photos for you");
    EXPECT_EQ(sheet->takeLookButton()->title(), "Take a Look");
    // Another change after the finish must leave the sheet alone. Comparing the pointers also
    // catches a second sheet put in place of the first.
    putPack("p1", 4, "2024-03-05 14:07:09 +0000");
    queue->runUntilIdle();
    EXPECT_EQ(screen->presentedViewController(), sheet);

    // Both taps land before the queue runs, like a quick double tap. A stack of three (home,
    // progress, cards) shows that the cards were pushed once.
    sheet->takeLookButton()->tap();
    sheet->takeLookButton()->tap();
    queue->runUntilIdle();
    settle();
    auto cards = std::dynamic_pointer_cast<ResultCardsViewController>(stackTop());
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(stackSize(), 3u);
    EXPECT_EQ(cards->modelId, "m1");
    EXPECT_EQ(cards->packId, "p1");
    EXPECT_EQ(cloud->activeListenerCount(), 0u) << "the progress screen is not shown";

    // Back on the progress screen, the finished pack does not bring the sheet again; the screen
    // itself says the photos are ready and leads to them.
    stack()->popViewController(true);
    settle();
    // Waits out the follow delay a second time, because a reappearing screen that followed its
    // pack anew would find it finished and could present the sheet again.
    waitForFollow();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(screen->titleLabel()->text(), "Your photos are ready");
    EXPECT_EQ(screen->notifyButton()->title(), "Take a Look");
    EXPECT_EQ(kit::Timer::activeCount(), 0u) << "no countdown for a finished pack";
    screen->notifyButton()->tap();
    settle();
    EXPECT_NE(std::dynamic_pointer_cast<ResultCardsViewController>(stackTop()), nullptr);
}

TEST_F(ProgressScreen, AReadySheetSwipedAwayLeavesTheWayToTheCardsOnTheScreen) {
    // With this flag set the button starts out hidden. The ready state has to bring it back, since
    // the button now leads to the cards.
    kit::UserDefaults::standard().setBool(true, DefaultsKeys::notifyTapped);
    auto screen = openProgress();
    waitForFollow();
    putPack("p1", 3, "2024-03-05 14:07:09 +0000");
    queue->runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<TakeLookViewController>(screen->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    // The sheet closes without its own button being tapped, so nothing has opened the cards and
    // the screen underneath must offer them.
    sheet->dismissBySwipe();
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(screen->showsReady());
    EXPECT_EQ(screen->titleLabel()->text(), "Your photos are ready");
    EXPECT_EQ(screen->subtitle()->text(), "We’ve AI generated photos for you");
    EXPECT_EQ(screen->timeLabel()->text(), "");
    EXPECT_FALSE(screen->notifyButton()->isHidden()) << "shown although Notify Me was tapped before";
    EXPECT_EQ(screen->loaderImage()->spinPeriod(), 0);
    // An hour later it still says so: the countdown does not come back.
    queue->advance(3600);
    EXPECT_EQ(screen->timeLabel()->text(), "");

    screen->notifyButton()->tap();
    settle();
    auto cards = std::dynamic_pointer_cast<ResultCardsViewController>(stackTop());
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->packId, "p1");
}

// Only a number counts as a status. The text "3" is not converted, so this pack never passes for
// finished.
TEST_F(ProgressScreen, AStatusStoredAsTextNeverOpensTheReadySheet) {
    auto screen = openProgress();
    waitForFollow();
    putPack("p1", "3", "2024-03-05 14:07:09 +0000");
    queue->runUntilIdle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// An error from the listener is logged as code and message and changes nothing else. The status 3
// written afterwards still arrives and opens the sheet, so the screen must go on listening.
TEST_F(ProgressScreen, AListenerErrorIsLoggedAndTheScreenKeepsWaiting) {
    auto screen = openProgress();
    waitForFollow();
    cloud->pushListenerError("userModels/u1/models/m1/packs/p1", cloud::Error::permissionDenied("no"));
    queue->runUntilIdle();
    EXPECT_TRUE(log.contains("Error when fetching photoshoot: permission-denied: no"));
    putPack("p1", 3, "2024-03-05 14:07:09 +0000");
    queue->runUntilIdle();
    EXPECT_NE(std::dynamic_pointer_cast<TakeLookViewController>(screen->presentedViewController()), nullptr);
}

// Status -1 means failure. The listener and the countdown both end with it, and the button is
// hidden because there are no photos for it to lead to.
TEST_F(ProgressScreen, AFailedPackShowsAnErrorWithAWayBack) {
    auto screen = openProgress();
    waitForFollow();
    putPack("p1", -1, "2024-03-05 14:07:09 +0000");
    queue->runUntilIdle();
    EXPECT_TRUE(screen->showsFailure());
    EXPECT_EQ(screen->titleLabel()->text(), "Something went wrong");
    EXPECT_TRUE(screen->notifyButton()->isHidden());
    EXPECT_EQ(screen->loaderImage()->spinPeriod(), 0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Something went wrong");
    EXPECT_EQ(alert()->message(), "We couldn't create your photos. Please try again.");
    EXPECT_EQ(cloud->activeListenerCount(), 0u);
    EXPECT_EQ(kit::Timer::activeCount(), 0u);

    // OK does more than close the alert: it also leaves the progress screen, which puts the home
    // back on top.
    EXPECT_TRUE(tapAlert("OK"));
    settle();
    EXPECT_EQ(stackTop(), home);
}

// While p1 is being followed, a further pack is requested and accepted. The screen must switch to
// the new pack in place, without being opened again.
TEST_F(ProgressScreen, ANewPackReportedWhileShownRestartsTheCountAtFiveAndFollowsThatPack) {
    auto screen = openProgress(45);
    waitForFollow();
    auto& checker = PhotoChecker::shared();
    // The new request is built from the chosen model id and model image, so both are filled in
    // before startNewPack. The reply is queued beforehand too, so that it is waiting when the call
    // goes out.
    checker.packSelectedModelId = "m1";
    PickCategoryModel stored;
    stored.id = "t1";
    checker.packSelectedModel = std::vector<PickCategoryModel>{stored};
    cloud->queueReply("sendTrainPack",
                      cloud::Value(cloud::Value::Map{
                          {"body", cloud::Value::Map{{"userId", uid}, {"modelId", "m1"}, {"packId", "x"}}}}));
    checker.startNewPack();
    queue->runUntilIdle();
    EXPECT_EQ(screen->statusPackTrainig, PackRequestStatus::success);
    EXPECT_EQ(screen->counter, 5);
    EXPECT_EQ(storedCounter(), 5);
    // A restarted count shows its minutes at once, unlike a newly opened screen, which keeps the
    // general wording until the first tick.
    EXPECT_EQ(screen->timeLabel()->text(), "Estimated time: 5 minutes");
    EXPECT_EQ(screen->followedPackId(), checker.resultedPackId);
    EXPECT_NE(screen->followedPackId(), "p1");
    // One listener and one timer remain: those of the new pack replace the old ones and are not
    // added to them.
    EXPECT_EQ(cloud->activeListenerCount(), 1u);
    EXPECT_EQ(kit::Timer::activeCount(), 1u);
}

TEST_F(ProgressScreen, TimersObserversAndListenersAreOneEachAndEndWithTheScreen) {
    // The home is shown before the first count, so whatever it holds belongs to the baseline and
    // is not charged to the progress screen.
    showHome();
    const auto before = lifetimeCounts();
    std::weak_ptr<CreatingViewController> weak;
    {
        // The strong pointer lives only inside this block, while the weak one outside does not
        // keep the screen alive. That lets the later check see whether anything else still owns
        // it.
        auto screen = openProgress();
        weak = screen;
        waitForFollow();
        // Away and back twice, and back from the background: still one of each.
        for (int i = 0; i < 2; ++i) {
            screen->push(Screens::checked);
            settle();
            EXPECT_EQ(screen->loaderImage()->spinPeriod(), 0);
            stack()->popViewController(true);
            settle();
            // Each return needs the full delay. Counting earlier could miss a listener that had
            // not started yet, and a doubled one would go unseen.
            waitForFollow();
        }
        kit::NotificationCenter::defaultCenter().post(kit::applicationWillEnterForegroundNotification);
        queue->runUntilIdle();
        const auto shown = lifetimeCounts();
        EXPECT_EQ(shown.timers, before.timers + 1);
        EXPECT_EQ(shown.observers, before.observers + 1);
        EXPECT_EQ(shown.listeners, before.listeners + 1);
        EXPECT_EQ(screen->loaderImage()->spinPeriod(), 2.0);
        stack()->popViewController(true);
    }
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(lifetimeCounts(), before);
}

// The permission status decides what a tap does, but in each case the button hides and the tap is
// remembered.
TEST_F(ProgressScreen, NotifyMeAsksForPermissionAsTheSettingsAllowAndHidesTheButton) {
    using Status = kit::NotificationAuthorizationStatus;
    // confirmed expects the "Success" alert, registered expects one sendNotification post, and
    // settingsOpened expects one opened address. A null logLine means that no log line is checked.
    struct Case {
        const char* name;
        Status status;
        bool grant;
        bool confirmed;
        bool registered;
        const char* logLine;
        bool settingsOpened;
    };
    // grant counts only while the status is notDetermined: the authorized case has it false and is
    // confirmed all the same. A refusal still posts the registration once but shows no alert.
    const Case cases[] = {
        {"not asked yet, allowed", Status::notDetermined, true, true, true,
         "Notification permission haven't been asked yet", false},
        {"not asked yet, refused", Status::notDetermined, false, false, true,
         "Notification permission haven't been asked yet", false},
        {"denied", Status::denied, false, false, false, "Settings opened: true", true},
        {"authorized", Status::authorized, false, true, true, nullptr, false},
        {"provisional", Status::provisional, false, false, false, "Unknow Status", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.reset();
        // The tap in the case before left this flag true, and with it the button would start
        // hidden.
        kit::UserDefaults::standard().setBool(false, DefaultsKeys::notifyTapped);
        fakes->notifications->status = c.status;
        fakes->notifications->grant = c.grant;
        fakes->urlOpener->opened.clear();
        int posted = 0;
        // The callback holds a reference to posted. Because the handle is declared after the
        // counter, it is destroyed first at the end of each case.
        auto observer = kit::NotificationCenter::defaultCenter().observe(
            NotificationSettingsHandler::sendNotification, [&posted](const kit::Notification&) { ++posted; });
        // Each case has its own capture, so a line logged by an earlier case cannot satisfy this
        // one. The first two cases expect the same text.
        kit::LogCapture lines;

        auto screen = openProgress();
        EXPECT_FALSE(screen->notifyButton()->isHidden());
        screen->notifyButton()->tap();
        queue->runUntilIdle();
        EXPECT_TRUE(screen->notifyButton()->isHidden());
        EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(DefaultsKeys::notifyTapped));
        if (c.confirmed) {
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->alertTitle(), "Success");
            EXPECT_EQ(alert()->message(), "Notification set. We will notify you when the photo is ready.");
            EXPECT_TRUE(tapAlert("OK"));
        } else {
            EXPECT_EQ(alert(), nullptr);
        }
        EXPECT_EQ(posted, c.registered ? 1 : 0);
        if (c.logLine) {
            EXPECT_TRUE(lines.contains(c.logLine));
        }
        EXPECT_EQ(fakes->urlOpener->opened.size(), c.settingsOpened ? 1u : 0u);

        // Once used, the button stays hidden on the next progress screen.
        home.reset();
        EXPECT_TRUE(openProgress()->notifyButton()->isHidden());
    }
}
