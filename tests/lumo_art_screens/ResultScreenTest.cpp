/*
 * Opens the result screen in each of its ways in (a fresh picture, an upscaled one, a stored
 * picture or video from My Arts) and follows its buttons to their effects on alerts, the photo
 * library, the share sheet, files and the backend. The helpers push the screen over a new root,
 * fill its fields in a callback and, for pictures, deliver the bitmap afterwards. Saving, sharing
 * and deleting finish on a queue moved by hand, so tests run or advance it before they read the
 * outcome. Ratings, creations and prompts live in shared singletons, which the tests set up and
 * inspect directly.
 */
#include "ArtScreenTest.h"

#include "Kit/Foundation/Bundle.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/art/ContentCatalogue.h"
#include "Lumo/creations/GeneratingViewController.h"
#include "Lumo/creations/ResolutionSheetViewController.h"
#include "Lumo/creations/ResultViewController.h"
#include "Lumo/creations/TrySheetViewController.h"
#include "Lumo/creations/UpscaleGeneratingViewController.h"

using namespace lumo;
using namespace lumo::testing;

namespace {

// Stands in for the list behind the screen and counts how often it is told to refresh.
struct DeletionListener : ResultViewControllerDelegate {
    int changes = 0;
    void creationsDidChange() override { ++changes; }
};

class ResultScreen : public ArtScreenTest {
  protected:
    using Prepare = std::function<void(ResultViewController&)>;
    // The callback fills the screen's fields as part of the push, because they decide which
    // buttons and which media it shows. Nothing is loaded here, so a picture stays pending until
    // the caller answers it.
    std::shared_ptr<ResultViewController> open(const Prepare& prepare) {
        home = std::make_shared<BaseViewController>("Root");
        stack = show(home);
        auto screen = home->push<ResultViewController>(ResultViewController::screenName, prepare);
        settle();
        return screen;
    }
    // A fresh picture as the wait screen opens it, its picture loaded.
    std::shared_ptr<ResultViewController> openGenerated(const MyPhotoPrompt& item) {
        // camePageType is left at its default here, while the My Arts helpers set it.
        auto screen = open([&](ResultViewController& s) {
            s.photoPrompt = item;
            s.result = item.result;
        });
        // Answers the load that opening the screen has started, so it must come after open(). The
        // 6 by 8 size is checked again in the proportions test.
        images->succeed(kit::FakeImageLoader::sampleBitmap(6, 8));
        queue->runUntilIdle();
        return screen;
    }
    // Differs from a fresh picture in the page type, which turns sharing into deleting, and in the
    // delegate that hears of the deletion.
    std::shared_ptr<ResultViewController> openMyArtsPhoto(const MyPhotoPrompt& item) {
        auto screen = open([&](ResultViewController& s) {
            s.photoPrompt = item;
            s.result = item.result;
            s.camePageType = ResultPageType::myArtsPhoto;
            s.delegate = listener;
        });
        images->succeed(kit::FakeImageLoader::sampleBitmap(6, 8));
        queue->runUntilIdle();
        return screen;
    }
    // No bitmap is delivered: the video plays from its stored copy or its address, so store the
    // file before calling this if the copy is wanted.
    std::shared_ptr<ResultViewController> openMyArtsVideo(const VideoPack& video) {
        return open([&](ResultViewController& s) {
            s.videoItem = video;
            s.camePageType = ResultPageType::myArtsVideo;
            s.delegate = listener;
        });
    }
    // The id and the address are independent. finishedVideo("v2") still points to v1.mp4 unless an
    // address is passed, while the stored copy is looked up by id.
    static VideoPack finishedVideo(const std::string& id = "v1",
                                   const std::string& url = "https://backend.test/v1.mp4") {
        return VideoPack{id, "a river at dawn", "2024-03-05 14:07:09 +0000", url, VideoStatus::finished, 0};
    }
    // Writes the file where the screen looks for a stored copy, userVideos/<id>.mp4 in the
    // documents folder. The content is no real video; these tests need only its presence and path.
    void storeVideoFile(const std::string& id) {
        writeFile(kit::Paths::documentsDirectory() / "userVideos" / (id + ".mp4"), "mp4");
    }

    std::shared_ptr<BaseViewController> home;
    std::shared_ptr<kit::NavigationController> stack;
    // Owned by the fixture, so it outlives the screens, and its count starts at zero for each
    // test.
    std::shared_ptr<DeletionListener> listener = std::make_shared<DeletionListener>();
};

} // namespace

// Two rules run through the table: My Arts turns the share button into a delete button with a
// title and no icon, and the rating row appears only for an unrated creation that is not an
// upscale.
TEST_F(ResultScreen, EachWayInShowsItsOwnActionsAndTheRatingRowOnlyForAnUnratedPicture) {
    struct Case {
        const char* name;
        ResultPageType page;
        bool rated;
        // Without a creation the screen has no photoPrompt, so there is no id to rate and no
        // picture to send for HD.
        bool withCreation;
        const char* shareTitle;
        const char* shareImage;
        bool hdHidden;
        const char* hdTitle;
        bool recreateHidden;
        bool likeHidden;
        // 76 leaves room for the rating row above the prompt; 10 closes the gap wherever that row
        // is hidden.
        double promptTop;
    };
    const std::array cases{
        Case{"upscale", ResultPageType::upscale, false, true, "", "result_share", true, "4x", true, true, 10},
        Case{"upscale, rated", ResultPageType::upscale, true, true, "", "result_share", true, "4x", true,
             true, 10},
        Case{"generating", ResultPageType::generating, false, true, "", "result_share", false, "HD", false,
             false, 76},
        Case{"generating, rated", ResultPageType::generating, true, true, "", "result_share", false, "HD",
             false, true, 10},
        Case{"generating, no creation", ResultPageType::generating, false, false, "", "result_share", true,
             "HD", false, true, 10},
        Case{"My Arts video", ResultPageType::myArtsVideo, false, false, "Delete", "", true, "", false, true,
             10},
        Case{"My Arts photo", ResultPageType::myArtsPhoto, false, true, "Delete", "", false, "", false, false,
             76},
        Case{"My Arts photo, rated", ResultPageType::myArtsPhoto, true, true, "Delete", "", false, "", false,
             true, 10},
    };
    // The upscale page builds its label from this shared factor, so 4 reads "4x". It has to be set
    // before a screen opens.
    PhotoGenerator::shared().scale = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool upscaled = c.page == ResultPageType::upscale;
        auto item = storedCreation("a fox", upscaled);
        // A rating is a boolean in the user defaults under the creation's id. It is stored before
        // the screen opens, which then leaves out the rating row.
        if (c.rated) kit::UserDefaults::standard().setBool(true, item.photoId);
        auto screen = open([&](ResultViewController& s) {
            s.camePageType = c.page;
            // Set before the early return below, because the video case has no creation but still
            // needs its item.
            if (c.page == ResultPageType::myArtsVideo) s.videoItem = finishedVideo();
            if (!c.withCreation) return;
            s.photoPrompt = item;
            if (upscaled)
                s.upscaledResult = UpscaleResult{Upscale{"https://backend.test/big.png"}};
            else
                s.result = item.result;
        });
        EXPECT_EQ(screen->shareButton()->title(), c.shareTitle);
        EXPECT_EQ(screen->shareButton()->imageName(), c.shareImage);
        EXPECT_EQ(screen->hdButton()->isHidden(), c.hdHidden);
        EXPECT_EQ(screen->hdButton()->title(), c.hdTitle);
        EXPECT_EQ(screen->recreateButton()->isHidden(), c.recreateHidden);
        EXPECT_EQ(screen->likeView()->isHidden(), c.likeHidden);
        EXPECT_EQ(screen->textContainerViewTopConstrait()->constant(), c.promptTop);
        EXPECT_EQ(screen->downloadButton()->title(), "Download");
        EXPECT_EQ(screen->downloadButton()->gradientLayers().size(), 1u);
        // The prompt comes from the video item or from the creation, and is empty when there is
        // neither.
        EXPECT_EQ(screen->userPrompt()->text(), c.page == ResultPageType::myArtsVideo ? "a river at dawn"
                                                : c.withCreation                      ? "a fox"
                                                                                      : "");
        // Nothing rated without a creation: no flag under an empty key.
        EXPECT_FALSE(kit::UserDefaults::standard().valueForKey("").has_value());
        // A load left pending would still be waiting in the next case. Cases without a picture may
        // have none, hence the count.
        if (images->pendingCount()) images->fail("not needed");
        queue->runUntilIdle();
    }
}

// Both answers store the rating and so hide the row for good. Only a like asks for a store review;
// a dislike leads to another attempt.
TEST_F(ResultScreen, LikeRemembersTheRatingAndAsksForAReviewWhileDislikeOffersTheRetrySheet) {
    auto item = storedCreation();
    auto screen = openGenerated(item);
    screen->likeButton()->tap();
    EXPECT_TRUE(screen->likeView()->isHidden());
    // Hiding the row also moves the prompt up from 76 to 10.
    EXPECT_EQ(screen->textContainerViewTopConstrait()->constant(), 10);
    EXPECT_EQ(fakes->review->requests, 1);
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(item.photoId));
    // Never asked again for that creation.
    EXPECT_TRUE(openGenerated(item)->likeView()->isHidden());

    // A second creation is needed because the first is now rated and would show no buttons to tap.
    auto other = storedCreation("a bear");
    screen = openGenerated(other);
    screen->dislikeButton()->tap();
    queue->runUntilIdle();
    // The fake's count runs on from the like above, so 1 means that the dislike added no request.
    EXPECT_EQ(fakes->review->requests, 1);
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(other.photoId));
    auto sheet = topAs<TrySheetViewController>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->sheetPresentation.has_value());
    EXPECT_EQ(sheet->sheetPresentation->detents, std::vector{kit::SheetDetent::custom(524)});
    EXPECT_TRUE(sheet->camePhotoPage);
    // The sheet is handed the bitmap already on screen and needs no load of its own.
    EXPECT_EQ(sheet->resultImage()->bitmap(), screen->resultImage()->bitmap());
    EXPECT_EQ(sheet->titleLabel()->text(), "Try Again");
    EXPECT_EQ(sheet->generateAgainButton()->title(), "Generate Again");
}

TEST_F(ResultScreen, ThePictureTellsTheShellItsProportionsSoHDAndRecreateSitOnItsCorner) {
    auto screen = openGenerated(storedCreation("a square lighthouse"));
    // The size in the snapshot is that of the bitmap, 6 by 8, not that of the view. The shell
    // needs it to find the picture's corner inside the view.
    auto shown = screen->resultImage()->snapshot(false);
    EXPECT_EQ(shown["bitmapWidth"], 6);
    EXPECT_EQ(shown["bitmapHeight"], 8);
    // Clearing must also drop the size, or the shell would go on placing buttons by a picture that
    // is gone.
    screen->resultImage()->clearImage();
    EXPECT_TRUE(screen->resultImage()->snapshot(false)["bitmapWidth"].is_null());
}

TEST_F(ResultScreen, CopyPutsThePromptOnThePasteboard) {
    auto screen = openGenerated(storedCreation("a glass bottle galaxy"));
    screen->copyButton()->tap();
    // The plain prompt is copied, without any added text.
    EXPECT_EQ(fakes->pasteboard->value, "a glass bottle galaxy");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Copied to clipboard");
    EXPECT_TRUE(tapAlert("OK"));
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(ResultScreen, SavingAPictureIsConfirmedOnlyOnceTheLibraryHasIt) {
    struct Case {
        const char* name;
        bool succeeds;
        const char* shown;
    };
    const std::array cases{Case{"saved", true, "Photo is successfully saved"},
                           Case{"library full", false, "Error Please Try Again!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Decides how the fake library answers. The attempt is recorded either way, which is why
        // one saved image is expected even in the failing case.
        photos->saveSucceeds = c.succeeds;
        photos->savedImages.clear();
        auto screen = openGenerated(storedCreation());
        screen->downloadButton()->tap();
        EXPECT_EQ(alert(), nullptr); // the write has not finished yet
        queue->runUntilIdle();
        ASSERT_EQ(photos->savedImages.size(), 1u);
        // What is saved is the very bitmap on screen, not a second download.
        EXPECT_EQ(photos->savedImages[0].bitmap, screen->resultImage()->bitmap());
        if (c.succeeds) {
            // Confirmed a second after the library has it; a failure is said at once.
            queue->advance(ResultViewModel::photoSavedDelay - 0.01);
            EXPECT_EQ(alert(), nullptr);
            queue->advance(0.02);
        }
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->alertTitle(), c.shown);
    }

    // Before the picture has arrived there is nothing to save.
    photos->savedImages.clear();
    auto item = storedCreation();
    // Uses open() instead of openGenerated(), so the picture's load stays unanswered and there is
    // no bitmap yet.
    auto waiting = open([&](ResultViewController& s) {
        s.photoPrompt = item;
        s.result = item.result;
    });
    waiting->downloadButton()->tap();
    queue->runUntilIdle();
    EXPECT_TRUE(photos->savedImages.empty());
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(ResultScreen, SavingAVideoAsksForAccessAndConfirmsASecondAfterItIsSaved) {
    // Must exist before the screen opens, so that the player takes the file and not the address.
    storeVideoFile("v1");
    auto screen = openMyArtsVideo(finishedVideo());
    ASSERT_NE(screen->playerLayer, nullptr);
    EXPECT_EQ(screen->playerLayer->source(),
              (kit::Paths::documentsDirectory() / "userVideos" / "v1.mp4").string());
    screen->downloadButton()->tap();
    queue->runUntilIdle();
    // Access is asked for before the library is touched; the video is written only once it is
    // granted.
    EXPECT_EQ(photos->authorizationRequests, 1);
    ASSERT_EQ(photos->savedVideos.size(), 1u);
    EXPECT_TRUE(log.contains("Download success"));
    // The confirmation is due after one second: 0.99 is too early, and 0.02 more makes 1.01.
    queue->advance(0.99);
    EXPECT_EQ(alert(), nullptr);
    queue->advance(0.02);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Video is successfully saved");
    tapAlert("OK");

    // With access denied the tap leads to the settings. The count of saved videos stays at 1 from
    // the first tap.
    photos->authorization = kit::PhotoAuthorizationStatus::denied;
    screen->downloadButton()->tap();
    // Longer than the confirmation delay, so a wrongly scheduled success alert would have appeared
    // by now.
    queue->advance(2);
    EXPECT_EQ(photos->savedVideos.size(), 1u);
    EXPECT_EQ(fakes->urlOpener->opened, std::vector<std::string>{kit::URLOpener::settingsURL});
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(ResultScreen, SharingUsesTheStoredCopyOrWaitsForItsDownloadIgnoringTapsMeanwhile) {
    auto item = storedCreation();
    // With the copy on disk before the tap, the sheet can open without a download.
    writeFile(mediaCopy(item.photoId), "jpeg");
    auto screen = openGenerated(item);
    screen->shareButton()->tap();
    queue->runUntilIdle();
    ASSERT_EQ(fakes->share->shared.size(), 1u);
    // The first index is the sheet opened, the second the item on it. A file is shared, not the
    // bitmap in memory.
    EXPECT_EQ(fakes->share->shared[0][0].kind, kit::ShareItem::Kind::file);
    EXPECT_EQ(fakes->share->shared[0][0].value, mediaCopy(item.photoId).string());
    EXPECT_EQ(fakes->share->sharedOptions[0].subject, "Image");
    EXPECT_EQ(fakes->share->sharedOptions[0].excludedActivityTypes.size(), 11u);

    // No copy yet: the overlay shows until the download has landed, then the sheet opens.
    auto missing = storedCreation("a bear");
    screen = openGenerated(missing);
    // Counted after the screen has opened, so earlier downloads do not matter. Two taps may then
    // add only one request, since the second falls while the first is waiting.
    const auto before = downloads->requestedUrls().size();
    screen->shareButton()->tap();
    screen->shareButton()->tap();
    queue->runUntilIdle();
    EXPECT_TRUE(screen->progressOverlay()->isShowing());
    ASSERT_EQ(downloads->requestedUrls().size(), before + 1);
    EXPECT_EQ(downloads->requestedUrls().back(), missing.promptPhotoUrl);
    // Completes the download; the waiting share then hides the overlay and opens the sheet with
    // the new copy.
    downloads->finish("jpeg");
    queue->runUntilIdle();
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    ASSERT_EQ(fakes->share->shared.size(), 2u);
    EXPECT_EQ(fakes->share->shared[1][0].value, mediaCopy(missing.photoId).string());
}

TEST_F(ResultScreen, AShareWhoseDownloadNeverLandsGivesUpAfterTheTimeOut) {
    // No copy is written for this creation, so the share depends on a download that the test
    // leaves unanswered.
    auto screen = openGenerated(storedCreation());
    screen->shareButton()->tap();
    queue->runUntilIdle();
    // Just inside the limit the overlay must still be up. The next step of 0.02 crosses it by 0.01
    // seconds.
    queue->advance(ResultViewModel::shareDownloadTimeout - 0.01);
    EXPECT_TRUE(screen->progressOverlay()->isShowing());
    EXPECT_EQ(alert(), nullptr);
    queue->advance(0.02);
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Error! Please Try Again");
    EXPECT_TRUE(fakes->share->shared.empty());
    EXPECT_TRUE(tapAlert("OK"));
    // A late download is simply there for the next tap.
    downloads->finish("jpeg");
    // The share was given up at the time-out, so the late file is stored without opening a sheet
    // the user no longer expects.
    queue->runUntilIdle();
    EXPECT_TRUE(fakes->share->shared.empty());
    // This tap finds the stored copy and shares at once, with no new wait.
    screen->shareButton()->tap();
    queue->runUntilIdle();
    EXPECT_EQ(fakes->share->shared.size(), 1u);
}

TEST_F(ResultScreen, DeletingAPictureFromMyArtsRemovesItsRecordFolderAndCopyAfterConfirmation) {
    auto item = storedCreation();
    // A second creation shows that only the chosen one goes: its record and its folder must
    // survive.
    auto keep = storedCreation("kept");
    writeFile(mediaCopy(item.photoId), "jpeg");
    auto screen = openMyArtsPhoto(item);
    // In My Arts this same button deletes, and it asks first.
    screen->shareButton()->tap();
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Photo will be deleted from collection");
    EXPECT_EQ(alert()->message(), "This action cannot be undone. Are you sure?");
    ASSERT_EQ(alert()->actions().size(), 2u);
    EXPECT_EQ(alert()->actions()[0].title, "OK");
    EXPECT_EQ(alert()->actions()[1].title, "Cancel");
    ASSERT_TRUE(tapAlert("Cancel"));
    // Cancel must leave both records in place and must not notify the list.
    EXPECT_EQ(CreationHistory::shared().promptList.size(), 2u);
    EXPECT_EQ(listener->changes, 0);

    screen->shareButton()->tap();
    queue->runUntilIdle();
    ASSERT_TRUE(tapAlert("OK"));
    // Confirming also closes the screen, so the transition back has to finish before the stack is
    // read.
    settle();
    ASSERT_EQ(CreationHistory::shared().promptList.size(), 1u);
    EXPECT_EQ(CreationHistory::shared().promptList[0].photoId, keep.photoId);
    // A creation leaves traces in three places: its record in the history, its folder named by the
    // id, and the copy used for sharing. All three must go.
    EXPECT_FALSE(std::filesystem::exists(kit::Paths::documentsDirectory() / item.photoId));
    EXPECT_FALSE(std::filesystem::exists(mediaCopy(item.photoId)));
    EXPECT_TRUE(std::filesystem::exists(kit::Paths::documentsDirectory() / keep.photoId / "PromptPhoto.jpg"));
    EXPECT_EQ(listener->changes, 1);
    EXPECT_EQ(stack->topViewController(), home);
}

// The id is used as a folder name when deleting, so one that could lead elsewhere must not reach
// the file system. The record itself is still removed.
TEST_F(ResultScreen, AStoredIdThatIsNoPlainNameDeletesNoFiles) {
    const auto documents = kit::Paths::documentsDirectory();
    // Targets for the odd ids: "../outside" resolves to a folder beside the documents, and
    // "PromptPhoto" names a folder inside them that belongs to no creation. ".." would take in
    // both.
    writeFile(documents.parent_path() / "outside" / "PromptPhoto.jpg", "keep");
    writeFile(documents / "PromptPhoto" / "other.jpg", "keep");
    for (const char* id : {"../outside", "PromptPhoto", "a/b", ".."}) {
        SCOPED_TRACE(id);
        // Filled in by hand because the test has to choose the id itself.
        MyPhotoPrompt item;
        item.photoId = id;
        item.promptText = "odd";
        item.result = Result{"https://backend.test/x.png"};
        CreationHistory::shared().addPrompt(item);
        queue->runUntilIdle();
        auto screen = openMyArtsPhoto(item);
        screen->shareButton()->tap();
        queue->runUntilIdle();
        ASSERT_TRUE(tapAlert("OK"));
        settle();
        // The history is empty again after each round, so every id starts from the same state.
        EXPECT_TRUE(CreationHistory::shared().promptList.empty());
        EXPECT_TRUE(std::filesystem::exists(documents.parent_path() / "outside" / "PromptPhoto.jpg"));
        EXPECT_TRUE(std::filesystem::exists(documents / "PromptPhoto" / "other.jpg"));
    }
}

TEST_F(ResultScreen, DeletingAVideoDropsItFromTheListItsFileAndMarksItsDocument) {
    cloud->setCurrentUid("u1");
    // Starts with isDeleted at 0 so that the change to 1 can be seen.
    cloud->putDocument("videoModels/u1/models/v1", {{"status", 3}, {"isDeleted", 0}});
    storeVideoFile("v1");
    // A reference to the shared list, so the checks after the deletion read its current content
    // and not a copy.
    auto& videos = VideoGenerator::shared().userGeneratedVideos;
    // Neighbours on both sides show that the video is removed by its id and that the order of the
    // others is kept.
    videos = {finishedVideo("v0"), finishedVideo("v1"), finishedVideo("v2")};
    auto screen = openMyArtsVideo(finishedVideo("v1"));
    screen->shareButton()->tap();
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Video will be deleted from collection");
    ASSERT_TRUE(tapAlert("OK"));
    settle();
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].videoId, "v0");
    EXPECT_EQ(videos[1].videoId, "v2");
    EXPECT_FALSE(std::filesystem::exists(kit::Paths::documentsDirectory() / "userVideos" / "v1.mp4"));
    // The backend's document is marked, not removed: it can still be read, with isDeleted now 1.
    EXPECT_EQ((*cloud->document("videoModels/u1/models/v1"))["isDeleted"], cloud::Value(1));
    EXPECT_EQ(listener->changes, 1);
    EXPECT_EQ(stack->topViewController(), home);
}

TEST_F(ResultScreen, GeneratingAgainSendsTheStyleTextOnceAndOpensOneWaitScreen) {
    auto& generator = PhotoGenerator::shared();
    // Selected first, because the style's text is taken off the stored prompt when recreating and
    // put back when sending.
    generator.currentSelectedStyle = catalogue::styleList()[0];
    auto item = storedCreation("a cat, in a anime style");
    auto screen = openGenerated(item);
    screen->recreateButton()->tap();
    queue->runUntilIdle();
    // "a cat, in a anime style" is cut back to "a cat". Without that cut the request would carry
    // the style text twice.
    EXPECT_EQ(generator.currentUserPrompt, "a cat");
    auto sheet = topAs<TrySheetViewController>();
    ASSERT_NE(sheet, nullptr);
    sheet->generateAgainButton()->tap();
    // The second tap comes before the sheet has closed. It must start neither another request nor
    // another wait screen.
    sheet->generateAgainButton()->tap();
    settle();
    auto wait = topAs<GeneratingViewController>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->comingPageType, PageType::photo);
    auto calls = cloud->callsNamed("imageGenerator");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data["prompt"], cloud::Value("a cat, in a anime style"));
}

TEST_F(ResultScreen, GeneratingAVideoAgainSetsOnlyTheVideoPrompt) {
    cloud->setCurrentUid("u1");
    // A marker for the picture side: recreating a video must leave this shared prompt alone, as
    // checked at the end.
    PhotoGenerator::shared().currentUserPrompt = "the picture prompt";
    auto screen = openMyArtsVideo(finishedVideo());
    screen->recreateButton()->tap();
    queue->runUntilIdle();
    // The prompt is already set when the sheet opens, before the user confirms there.
    EXPECT_EQ(VideoGenerator::shared().currentUserPrompt(), "a river at dawn");
    auto sheet = topAs<TrySheetViewController>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->camePhotoPage);
    // The sheet receives the whole video item, from which it picks what to play.
    EXPECT_EQ(sheet->tryVideoItem, finishedVideo());
    sheet->generateAgainButton()->tap();
    settle();
    auto wait = topAs<GeneratingViewController>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->comingPageType, PageType::video);
    EXPECT_EQ(PhotoGenerator::shared().currentUserPrompt, "the picture prompt");
    auto calls = cloud->callsNamed("videoGenerator");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data["animationPrompts"], cloud::Value("a river at dawn"));
}

TEST_F(ResultScreen, SwipingTheRetrySheetAwayStartsNothing) {
    auto screen = openGenerated(storedCreation());
    screen->recreateButton()->tap();
    queue->runUntilIdle();
    auto sheet = topAs<TrySheetViewController>();
    ASSERT_NE(sheet, nullptr);
    // Closing by gesture bypasses the sheet's buttons, so it must not count as a wish to generate.
    sheet->dismissBySwipe();
    settle();
    // The first check rules out a pushed wait screen, the second a sheet still in front.
    EXPECT_EQ(stack->topViewController(), screen);
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(cloud->callsNamed("imageGenerator").empty());
}

TEST_F(ResultScreen, TheRetrySheetPlaysTheVideoFromItsCopyTheAddressOrThePlaceholder) {
    // The resource's name ends in a space, which has to be kept for the lookup to succeed.
    const auto placeholder = kit::Bundle::main().pathForResource("video_generating ", "mp4");
    ASSERT_TRUE(placeholder.has_value());
    // Only this id gets a file, so the other two cases cannot fall back on a stored copy.
    storeVideoFile("stored");
    struct Case {
        const char* name;
        VideoPack video;
        std::string plays;
    };
    // The order of preference, case by case: the stored file wins although this video has an
    // address too; without a file the address is streamed; an address that cannot be parsed gives
    // way to the bundled clip.
    const std::array cases{
        Case{"stored copy", finishedVideo("stored"),
             (kit::Paths::documentsDirectory() / "userVideos" / "stored.mp4").string()},
        Case{"streamed", finishedVideo("remote"), "https://backend.test/v1.mp4"},
        Case{"malformed address", finishedVideo("bad", "not a url"), placeholder->string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = openMyArtsVideo(c.video);
        ASSERT_NE(screen->playerLayer, nullptr);
        EXPECT_EQ(screen->playerLayer->source(), c.plays);
        screen->recreateButton()->tap();
        queue->runUntilIdle();
        auto sheet = topAs<TrySheetViewController>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->playerLayer, nullptr);
        // The sheet must come to the same source as the screen beneath it, in all three cases.
        EXPECT_EQ(sheet->playerLayer->source(), c.plays);
        EXPECT_TRUE(sheet->playerLayer->isPlaying());
        EXPECT_EQ(sheet->videoView()->child("playerLayer"), sheet->playerLayer);
    }
}

TEST_F(ResultScreen, NothingTheScreenStartedOutlivesIt) {
    storeVideoFile("v1");
    // Taken before the screen and its player exist, to be compared once both should be gone.
    const auto before = lifetimeCounts();
    auto screen = openMyArtsVideo(finishedVideo());
    // Paused by hand first, so that playing again can only come from the end-of-clip notification.
    screen->playerLayer->pause();
    kit::NotificationCenter::defaultCenter().post(kit::playerItemDidPlayToEndTimeNotification);
    EXPECT_TRUE(screen->playerLayer->isPlaying());
    screen->closeButton()->tap();
    settle();
    EXPECT_EQ(stack->topViewController(), home);
    std::weak_ptr<ResultViewController> gone = screen;
    // Gives up the test's own reference and then drains the queue, whose blocks could still hold
    // the screen. Only after both does an expired weak pointer show that no observer or player
    // keeps it alive.
    screen.reset();
    queue->runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(lifetimeCounts(), before);
}
