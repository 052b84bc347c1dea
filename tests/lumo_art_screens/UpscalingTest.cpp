/*
 * Drives the upscale flow through its screens with a fake image loader and a fake cloud: a result
 * screen opens a resolution sheet, confirming the sheet sends one "upscale" call, and a good reply
 * plus the loaded picture leads to a second result screen. Every test begins with openResult,
 * which builds the navigation stack that openSheet then relies on. The chosen factor lives in the
 * shared PhotoGenerator and not in the sheet, so it outlasts the sheet. Work is posted to a queue,
 * so a test must settle or drain it before looking at the outcome.
 */
#include "ArtScreenTest.h"

#include "Lumo/app/BaseViewController.h"
#include "Lumo/creations/ResolutionSheetViewController.h"
#include "Lumo/creations/ResultViewController.h"
#include "Lumo/creations/UpscaleGeneratingViewController.h"

using namespace lumo;
using namespace lumo::testing;

namespace {

class Upscaling : public ArtScreenTest {
  protected:
    // A fresh picture on its result screen, as the wait screen leaves it.
    std::shared_ptr<ResultViewController> openResult(const MyPhotoPrompt& item) {
        // Root and stack are replaced on each call, so a loop can open a new result screen per
        // case. They stay in the fixture because later checks compare the top of the stack with
        // home.
        home = std::make_shared<BaseViewController>("Root");
        stack = show(home);
        auto screen =
            home->push<ResultViewController>(ResultViewController::screenName, [&](ResultViewController& s) {
                s.photoPrompt = item;
                s.result = item.result;
            });
        // The push has to settle before the picture is delivered, and the queue is drained again
        // so that the loaded picture has taken effect when the screen is returned.
        settle();
        images->succeed(kit::FakeImageLoader::sampleBitmap(6, 8));
        queue->runUntilIdle();
        return screen;
    }
    std::shared_ptr<ResolutionSheetViewController> openSheet(ResultViewController& screen) {
        screen.hdButton()->tap();
        queue->runUntilIdle();
        return topAs<ResolutionSheetViewController>();
    }

    std::shared_ptr<BaseViewController> home;
    std::shared_ptr<kit::NavigationController> stack;
};

} // namespace

TEST_F(Upscaling, TheMarkedOptionIsTheFactorSent) {
    // Options are counted from 0 and stand for the factors 2, 4 and 8. In the last case an earlier
    // factor of 4 marks option 1 on opening, and a tap on option 2 makes the call carry 8.
    struct Case {
        const char* name;
        int earlierScale;
        std::optional<std::size_t> tapped;
        std::size_t markedOnOpening;
        int sent;
    };
    const std::array cases{Case{"first time, no tap", 2, std::nullopt, 0, 2},
                           Case{"8x chosen earlier, no tap", 8, std::nullopt, 2, 8},
                           Case{"second option", 2, 1, 0, 4}, Case{"third option after 4x", 4, 2, 1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the sheet opens, because the opening mark is derived from it. It also
        // overwrites the factor left by the case before.
        PhotoGenerator::shared().scale = c.earlierScale;
        auto screen = openResult(storedCreation());
        auto sheet = openSheet(*screen);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->sheetPresentation->detents, std::vector{kit::SheetDetent::custom(341)});
        EXPECT_EQ(sheet->titleLabel()->text(), "Choose Resolution");
        EXPECT_EQ(sheet->descLabel()->text(), "Enhance photo quality and upscale\nphoto resolution to HD");
        EXPECT_EQ(sheet->sizeTitle()->text(), "Choose size:");
        EXPECT_EQ(sheet->upscaleButton()->title(), "Upscale");
        EXPECT_EQ(sheet->markedOption(), c.markedOnOpening);
        if (c.tapped) {
            const std::array buttons{sheet->firstButton(), sheet->secondButton(), sheet->thirdButton()};
            buttons[*c.tapped]->tap();
            EXPECT_EQ(sheet->markedOption(), *c.tapped);
        }
        // Exactly one marker may be visible: alpha 1.0 for the marked option and 0.0 for the other
        // two.
        const std::array markers{sheet->firstSizeView(), sheet->secondSizeView(), sheet->thirdSizeView()};
        for (std::size_t i = 0; i < markers.size(); ++i)
            EXPECT_EQ(markers[i]->alpha(), i == sheet->markedOption() ? 1.0 : 0.0) << i;
        // The same cloud serves all four cases and keeps their calls, so the check is on the
        // increase and not on the total.
        const auto before = cloud->callsNamed("upscale").size();
        sheet->upscaleButton()->tap();
        settle();
        auto calls = cloud->callsNamed("upscale");
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().data["scale"], cloud::Value(c.sent));
    }
}

TEST_F(Upscaling, OneUpscaleReplacesTheCreationShownAndOpensTheEnlargedPicture) {
    // The creation opened and enlarged is "earlier"; "shown" is only stored, to prove that the
    // replacement touches a single record.
    auto earlier = storedCreation("a fox");
    auto shown = storedCreation("a bear");
    auto screen = openResult(earlier);
    auto sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    sheet->secondButton()->tap();
    cloud->queueReply("upscale", upscaleReply("https://backend.test/big.png"));
    // The second tap comes before the queue has run, so the sheet must ignore it by itself; one
    // recorded call below proves that it does.
    sheet->upscaleButton()->tap();
    sheet->upscaleButton()->tap();
    settle();
    auto wait = topAs<UpscaleGeneratingViewController>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->titleLabel()->text(), "Upscale");
    EXPECT_EQ(wait->descLabel()->text(), "Your upscaled creation is almost\nready Please stand by...");
    EXPECT_TRUE(wait->videoPlayerLayer->isPlaying());
    auto calls = cloud->callsNamed("upscale");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data["imageUrl"], cloud::Value(earlier.result->resultImage));
    EXPECT_EQ(calls[0].data["scale"], cloud::Value(4));

    // The reply alone leaves the wait screen on top. Only when the enlarged picture has loaded
    // does the next result screen open.
    images->succeed(kit::FakeImageLoader::sampleBitmap(24, 32));
    settle();
    auto upscaled = topAs<ResultViewController>();
    ASSERT_NE(upscaled, nullptr);
    ASSERT_NE(upscaled, screen);
    EXPECT_EQ(upscaled->camePageType, ResultPageType::upscale);
    ASSERT_TRUE(upscaled->photoPrompt && upscaled->photoPrompt->upscaled);
    EXPECT_EQ(upscaled->upscaledResult->body.resultImage, "https://backend.test/big.png");
    EXPECT_TRUE(upscaled->hdButton()->isHidden());
    EXPECT_TRUE(upscaled->recreateButton()->isHidden());
    EXPECT_TRUE(upscaled->likeView()->isHidden());

    // The record of the picture that was enlarged gives way; the other creation stays.
    queue->runUntilIdle();
    // Two records were stored, one is removed and the enlarged one is added, so the count stays at
    // 2.
    std::vector<std::string> ids;
    for (const auto& item : CreationHistory::shared().promptList)
        ids.push_back(item.photoId);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), earlier.photoId), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), shown.photoId), 1);

    // Back on the upscale wait screen, nothing is sent again.
    stack->popViewController(true);
    // Reappearing must not restart the work, so the call count is still 1 after the pop has
    // settled.
    settle();
    EXPECT_EQ(stack->topViewController(), wait);
    EXPECT_EQ(cloud->callsNamed("upscale").size(), 1u);
}

TEST_F(Upscaling, HDIsNotOfferedWithoutThePicturesAddress) {
    auto item = storedCreation();
    item.result = Result{""};
    auto screen = openResult(item);
    EXPECT_TRUE(screen->hdButton()->isHidden());
    // Forcing the button into view tests the tap handler's own guard: even a tap that gets through
    // must open no sheet.
    screen->hdButton()->setHidden(false);
    screen->hdButton()->tap();
    queue->runUntilIdle();
    EXPECT_EQ(top(), screen);
}

TEST_F(Upscaling, AFailedUpscaleSaysSoAndGoesBackToTheRootLeavingNothingRunning) {
    // Taken before any screen exists, so that the comparison at the end exposes every counted
    // object the flow leaves alive.
    const auto before = lifetimeCounts();
    auto screen = openResult(storedCreation());
    auto sheet = openSheet(*screen);
    cloud->queueReply("upscale", cloud::Error::internal("too large"));
    sheet->upscaleButton()->tap();
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Error");
    EXPECT_EQ(alert()->message(), "Error while processing photo. Please try again");
    ASSERT_TRUE(tapAlert("TryAgain"));
    settle();
    EXPECT_EQ(stack->topViewController(), home);
    // The local strong pointers are dropped before checking, since they would keep the screens
    // alive by themselves. After that, only a leftover reference elsewhere could stop the weak
    // pointer from expiring.
    std::weak_ptr<ResultViewController> gone = screen;
    screen.reset();
    sheet.reset();
    queue->runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(lifetimeCounts(), before);
}

TEST_F(Upscaling, SwipingTheSheetAwaySendsNothingButKeepsATappedOption) {
    auto screen = openResult(storedCreation());
    auto sheet = openSheet(*screen);
    // A tap stores the factor at once, without waiting for confirmation, which is why 8 is still
    // there after the swipe although no call was made.
    sheet->thirdButton()->tap();
    sheet->dismissBySwipe();
    settle();
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(cloud->callsNamed("upscale").empty());
    EXPECT_EQ(PhotoGenerator::shared().scale, 8);
}
