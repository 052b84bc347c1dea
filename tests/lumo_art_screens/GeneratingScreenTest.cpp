/*
 * Drives the wait screen for picture and video requests against a fake backend, a fake image
 * loader and a queue whose clock is moved by hand. The backend's reply has to be queued before the
 * screen opens, because the screen sends its request on its own while it comes in. What follows is
 * read from the navigation stack, the alert and the recorded backend calls. A picture leads on to
 * the result screen, a video leaves the user waiting with a notify button, and a failure leads
 * back to the root.
 */
#include "ArtScreenTest.h"

#include "Lumo/app/BaseViewController.h"
#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/creations/GeneratingViewController.h"
#include "Lumo/creations/ResultViewController.h"

#include <regex>

using namespace lumo;
using namespace lumo::testing;

namespace {

// Each open() builds a new root and a new stack, so one test can open several wait screens in a
// row. The home and stack fields then refer to the latest one only.
class WaitScreen : public ArtScreenTest {
  protected:
    // The wait screen pushed over a tab's root, as the openers push it.
    std::shared_ptr<GeneratingViewController> open(PageType page) {
        home = std::make_shared<BaseViewController>("Root");
        stack = show(home);
        // The page type is set in the push's preparing callback, not on the returned screen,
        // because it decides both the look and the request that goes out.
        auto screen = home->push<GeneratingViewController>(
            GeneratingViewController::screenName,
            [page](GeneratingViewController& s) { s.comingPageType = page; });
        settle();
        return screen;
    }
    // Tests that expect a videoGenerator call sign in before open(); the picture tests send
    // imageGenerator without it.
    void signIn() { cloud->setCurrentUid("u1"); }

    std::shared_ptr<BaseViewController> home;
    std::shared_ptr<kit::NavigationController> stack;
};

} // namespace

// The top distance depends on the height alone: below 700 it is 28, from 700 up it is 58. The mode
// decides which labels and buttons are visible.
TEST_F(WaitScreen, EachModeShowsItsOwnElementsAndTheAnimationSitsByTheScreenHeight) {
    struct Case {
        const char* name;
        PageType page;
        double screenHeight;
        double top;
    };
    // 699 and 700 lie on either side of the limit, so a comparison that is off by one shows up.
    // Each mode gets one low and one high window.
    const std::array cases{Case{"picture, 690 high", PageType::photo, 690, 28},
                           Case{"picture, 700 high", PageType::photo, 700, 58},
                           Case{"video, 699 high", PageType::video, 699, 28},
                           Case{"video, 844 high", PageType::video, 844, 58}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window of this height must be the key one before open(), since the screen picks its
        // constraint from the height it finds.
        window = std::make_shared<kit::Window>(kit::Size{390, c.screenHeight});
        kit::Window::setKey(window);
        auto screen = open(c.page);
        ASSERT_EQ(stack->topViewController(), screen);
        EXPECT_EQ(screen->titleLabel()->text(), "Generating");
        EXPECT_EQ(screen->videoViewTopConstrait()->constant(), c.top);
        // One flag drives three checks: close and notify belong to the video mode, the queue label
        // to the picture mode.
        const bool video = c.page == PageType::video;
        EXPECT_EQ(screen->closeButton()->isHidden(), !video);
        EXPECT_EQ(screen->actionButton()->isHidden(), !video);
        EXPECT_EQ(screen->queLabel()->isHidden(), video);
        if (video) {
            EXPECT_EQ(screen->actionButton()->title(), "Notify Me");
            EXPECT_EQ(
                screen->desclabel()->text(),
                "It may take few minutes to generate an AI video. You can find your video in My Arts page.");
            // Exactly one gradient: styling the button twice must not stack a second layer on it.
            ASSERT_EQ(screen->actionButton()->gradientLayers().size(), 1u);
        } else {
            EXPECT_EQ(screen->desclabel()->text(),
                      "It may take up to few minutes for you to\nreceive an AI-generated image.");
        }
        // The looping animation plays in the video area.
        EXPECT_EQ(screen->videoView()->child("videoPlayerLayer"), screen->videoPlayerLayer);
        EXPECT_TRUE(screen->videoPlayerLayer->isPlaying());
        EXPECT_TRUE(screen->videoPlayerLayer->loops());
        // Only the file name is compared, so the folder in front of it may differ from machine to
        // machine.
        EXPECT_NE(screen->videoPlayerLayer->source().find("generating.mp4"), std::string::npos);
        // Detaches this case's screens from their window and runs what is still queued, so that
        // nothing left over runs during the next case.
        window->setRootViewController(nullptr);
        queue->runUntilIdle();
    }
}

// The label counts the user too: 0 ahead reads 1, and 3 ahead reads 4. Any answer without a
// numeric count, an error included, falls back to a number from 5 to 25.
TEST_F(WaitScreen, TheQueuePositionIsTheBackendsCountPlusOneElseFiveToTwentyFive) {
    const std::regex shown("Position in queue: ([0-9]+)");
    struct Case {
        const char* name;
        std::optional<cloud::Result<cloud::Value>> answer; // none: the fixture's "no such function"
        // Both ends are inclusive. Equal ends mark an exact answer, which the loop below opens
        // only once.
        int low, high;
    };
    const std::array cases{
        Case{"nobody ahead", cloud::Value(cloud::Value::Map{{"function", "imageGenerator"}, {"ahead", 0}}), 1,
             1},
        Case{"three ahead", cloud::Value(cloud::Value::Map{{"function", "imageGenerator"}, {"ahead", 3}}), 4,
             4},
        Case{"a count that is no number", cloud::Value(cloud::Value::Map{{"ahead", "3"}}), 5, 25},
        Case{"an older backend", std::nullopt, 5, 25},
        Case{"backend unreachable", cloud::Result<cloud::Value>(cloud::Error::unavailable("offline")), 5,
             25}};
    for (const auto& c : cases) {
        // The fallback number varies, so those cases open 30 screens each to give a value outside
        // the range a good chance to appear.
        for (int i = 0; i < (c.low == c.high ? 1 : 30); ++i) {
            SCOPED_TRACE(c.name);
            // Queued anew in every round, one reply for each screen that opens.
            if (c.answer) cloud->queueReply("queuePosition", *c.answer);
            auto screen = open(PageType::photo);
            // Needs a named string: std::smatch keeps iterators into it, and match is read after
            // the regex call has returned.
            auto text = screen->queLabel()->text();
            std::smatch match;
            // regex_match must cover the whole text, so a sign or trailing words fail here and
            // std::stoi sees digits only.
            ASSERT_TRUE(std::regex_match(text, match, shown)) << text;
            int position = std::stoi(match[1]);
            EXPECT_GE(position, c.low);
            EXPECT_LE(position, c.high);
        }
    }
    // Asked for the picture requests, before this one goes.
    auto calls = cloud->calls();
    // Guards the two indexed reads. They concern the first screen opened, whose position query
    // must come before its own picture request, or it would count itself.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "queuePosition");
    EXPECT_EQ(calls[0].data["function"], cloud::Value("imageGenerator"));
    EXPECT_EQ(calls[1].name, "imageGenerator");
}

TEST_F(WaitScreen, APictureRequestStartsOnceAndItsCreationOpensTheResultScreen) {
    // The prompt travels through the shared generator, not through the screen, and comes back
    // below in the result's photoPrompt.
    PhotoGenerator::shared().currentUserPrompt = "a lighthouse";
    cloud->queueReply("imageGenerator", imageReply("https://backend.test/p.png"));
    auto screen = open(PageType::photo);
    ASSERT_EQ(cloud->callsNamed("imageGenerator").size(), 1u);
    // The generator holds its delegate weakly, hence the lock(); the screen must have registered
    // itself to hear of the picture.
    EXPECT_EQ(PhotoGenerator::shared().delegate.lock(), screen);
    // The backend's reply carries only an address. The result screen opens after the bitmap behind
    // it has loaded.
    images->succeed(kit::FakeImageLoader::sampleBitmap(768, 1024));
    settle();

    auto result = topAs<ResultViewController>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->camePageType, ResultPageType::generating);
    ASSERT_TRUE(result->photoPrompt.has_value());
    EXPECT_EQ(result->photoPrompt->promptText, "a lighthouse");
    EXPECT_EQ(result->result, Result{"https://backend.test/p.png"});
    // Root, wait screen and result: the wait screen stays underneath, which is why going back
    // makes it appear a second time.
    EXPECT_EQ(stack->viewControllers().size(), 3u);

    // Back from the result, the wait screen appears again and sends nothing new.
    stack->popViewController(true);
    settle();
    EXPECT_EQ(cloud->callsNamed("imageGenerator").size(), 1u);
}

TEST_F(WaitScreen, APictureReadyWhileTheScreenIsStillComingInOpensAsSoonAsItHasArrived) {
    cloud->queueReply("imageGenerator", imageReply("https://backend.test/fast.png"));
    // Built by hand instead of through open(), so that the test itself moves the clock during the
    // slide-in.
    home = std::make_shared<BaseViewController>("Root");
    stack = show(home);
    home->push<GeneratingViewController>(GeneratingViewController::screenName,
                                         [](GeneratingViewController&) {});
    queue->runUntilIdle();
    queue->advance(0.2); // the picture comes while the wait screen is still sliding in
    images->succeed(kit::FakeImageLoader::sampleBitmap());
    queue->runUntilIdle();
    ASSERT_TRUE(stack->isTransitioning());
    // Running the queue until idle does not move the clock, so exactly 0.2 seconds of the
    // transition have passed here.
    const double left = stack->transitionTimeLeft();
    EXPECT_NEAR(left, kit::NavigationController::transitionDuration - 0.2, 1e-9);
    // Stops 0.01 seconds before the end of the slide-in; the later step of 0.02 lands 0.01 seconds
    // after it.
    queue->advance(left - 0.01);
    EXPECT_EQ(topAs<ResultViewController>(), nullptr);
    // Just past the end of the transition, not a whole transition later.
    queue->advance(0.02);
    auto result = topAs<ResultViewController>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->result, Result{"https://backend.test/fast.png"});
}

TEST_F(WaitScreen, AFailedPictureSaysPhotoAndGoesBackThreeTenthsOfASecondAfterTryAgain) {
    cloud->queueReply("imageGenerator", cloud::Error::internal("the renderer is down"));
    auto screen = open(PageType::photo);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Error");
    EXPECT_EQ(alert()->message(), "Error while processing photo. Please try again");
    ASSERT_EQ(alert()->actions().size(), 1u);
    EXPECT_EQ(alert()->actions()[0].title, "Try Again");

    ASSERT_TRUE(tapAlert("Try Again"));
    // 0.29 seconds is just short of the delay and the next 0.02 make 0.31, so the pop must fall
    // between the two checks.
    queue->advance(0.29);
    EXPECT_EQ(stack->topViewController(), screen);
    queue->advance(0.02);
    settle();
    EXPECT_EQ(stack->topViewController(), home);
}

TEST_F(WaitScreen, AVideoThatIsQueuedKeepsNotifyMeAndOneThatFailsHidesItBeforeTheAlert) {
    signIn();
    // An accepted video brings no result to open: the screen stays on top and keeps offering the
    // notification.
    cloud->queueReply("videoGenerator",
                      cloud::Value(cloud::Value::Map{{"videoId", "v1"}, {"result", "queued"}}));
    auto accepted = open(PageType::video);
    EXPECT_EQ(cloud->callsNamed("videoGenerator").size(), 1u);
    EXPECT_FALSE(accepted->actionButton()->isHidden());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(stack->topViewController(), accepted);

    // Queued only after the first screen has taken its own reply. The second open() also replaces
    // home, so the last check is about the new stack.
    cloud->queueReply("videoGenerator", cloud::Error::internal("no"));
    auto failed = open(PageType::video);
    // After a failure no video will come, so there is nothing left to be notified about.
    EXPECT_TRUE(failed->actionButton()->isHidden());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Error");
    EXPECT_EQ(alert()->message(), "Error while processing video. Please try again");
    // This button's title has no space, while the picture alert's has one.
    ASSERT_TRUE(tapAlert("TryAgain"));
    settle();
    EXPECT_EQ(stack->topViewController(), home);
}

TEST_F(WaitScreen, NotifyMeFollowsTheNotificationPermission) {
    signIn();
    struct Case {
        const char* name;
        kit::NotificationAuthorizationStatus status;
        // The fake's answer if permission is requested. The two never-asked cases differ in this
        // alone.
        bool grant;
        bool confirms;
        bool opensSettings;
        bool postsRegistration;
    };
    using Status = kit::NotificationAuthorizationStatus;
    // Registration is posted whenever permission had to be asked for, even if refused. A denied
    // user is sent to the settings, and a provisional one gets no alert at all.
    const std::array cases{Case{"never asked, allowed", Status::notDetermined, true, true, false, true},
                           Case{"never asked, refused", Status::notDetermined, false, false, false, true},
                           Case{"denied", Status::denied, false, false, true, false},
                           Case{"authorized", Status::authorized, true, true, false, false},
                           Case{"provisional", Status::provisional, true, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes->notifications->status = c.status;
        fakes->notifications->grant = c.grant;
        // The fake keeps its openings from case to case, so the emptiness check below needs a
        // clean list.
        fakes->urlOpener->opened.clear();
        // Declared before the observer, so it outlives the callback that holds a reference to it.
        int posted = 0;
        auto watch = kit::NotificationCenter::defaultCenter().observe(
            NotificationSettingsHandler::sendNotification, [&](const kit::Notification&) { ++posted; });
        cloud->queueReply("videoGenerator",
                          cloud::Value(cloud::Value::Map{{"videoId", "v1"}, {"result", "ok"}}));
        auto screen = open(PageType::video);
        screen->actionButton()->tap();
        queue->runUntilIdle();
        if (c.confirms) {
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->alertTitle(), "Success");
            EXPECT_EQ(alert()->message(), "Notification set. We will notify you when the video is ready.");
            // Closes the alert so that it cannot be taken for one of the next case.
            EXPECT_TRUE(tapAlert("OK"));
        } else {
            EXPECT_EQ(alert(), nullptr);
        }
        EXPECT_EQ(!fakes->urlOpener->opened.empty(), c.opensSettings);
        EXPECT_EQ(posted > 0, c.postsRegistration);
    }
}

TEST_F(WaitScreen, TheCloseButtonGoesToTheRootAndNothingTheScreenStartedOutlivesIt) {
    signIn();
    // Taken before the screen exists, so equality at the end means that nothing counted was left
    // behind.
    const auto before = lifetimeCounts();
    cloud->queueReply("videoGenerator", cloud::Value(cloud::Value::Map{{"videoId", "v1"}, {"result", "ok"}}));
    auto screen = open(PageType::video);
    // Back from the foreground, the animation plays again.
    screen->videoPlayerLayer->pause();
    kit::NotificationCenter::defaultCenter().post(kit::applicationWillEnterForegroundNotification);
    EXPECT_TRUE(screen->videoPlayerLayer->isPlaying());
    // Paused again because the foreground notification has already restarted it; otherwise the
    // next check would pass without the end-of-clip handling.
    screen->videoPlayerLayer->pause();
    kit::NotificationCenter::defaultCenter().post(kit::playerItemDidPlayToEndTimeNotification);
    EXPECT_TRUE(screen->videoPlayerLayer->isPlaying());

    screen->closeButton()->tap();
    settle();
    EXPECT_EQ(stack->topViewController(), home);
    // The local pointer is itself an owner, so it is reset before the check, and the queue is
    // drained because waiting blocks could still hold the screen.
    std::weak_ptr<GeneratingViewController> gone = screen;
    screen.reset();
    queue->runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(lifetimeCounts(), before);
}
