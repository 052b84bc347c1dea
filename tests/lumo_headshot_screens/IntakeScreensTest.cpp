// The way from the "Realistic AI" home to a checked selection of selfies and a gender.
#include "HeadshotScreenTest.h"

#include "Kit/Foundation/Color.h"
#include "Kit/UI/BlurView.h"
#include "Kit/UI/ImageView.h"
#include "Lumo/headshot/HeadshotSelectCollectionViewCell.h"
#include "Lumo/headshot/HeadshotSelectViewController.h"
#include "Lumo/headshot/HeadshotTypeViewController.h"
#include "Lumo/headshot/ImportingViewController.h"
#include "Lumo/headshot/PickCategoryViewController.h"
#include "Lumo/headshot/RefusedPhotoCollectionViewCell.h"
#include "Lumo/headshot/SelectGenderViewController.h"
#include "Lumo/headshot/TypeCollectionViewCell.h"
#include "Lumo/headshot/TypeTableViewCell.h"

#include <gmock/gmock.h>

using namespace lumo;
using lumo::testing::HeadshotScreenTest;

namespace {

// A detector that lets the test act while a photo is being checked.
class HookedDetector : public kit::FakeFaceDetector {
  public:
    // The hook runs before the count goes up, so it receives a zero-based number: 0 for the first
    // photo, 3 for the fourth. By the time the real answer is produced, calls already includes the
    // photo in hand, and whatever the hook did has taken effect before the result comes back.
    kit::FaceDetection detectFaces(const kit::Image& image) override {
        if (before) before(calls);
        ++calls;
        return FakeFaceDetector::detectFaces(image);
    }
    // May stay empty; detectFaces tests it before the call, and the class then just counts.
    std::function<void(int)> before;
    int calls = 0;
};

class IntakeScreens : public HeadshotScreenTest {
  protected:
    // Goes through open, which builds the home first if there is none and reuses it otherwise. A
    // test that wants a fresh stack must reset home before calling this.
    std::shared_ptr<HeadshotSelectViewController> openSelection() {
        return open<HeadshotSelectViewController>(Screens::headshotSelect);
    }
    // The index is the item in section 0, counted from zero. The cast gives null when the cell is
    // of another type, so a wrong cell class shows up here and not in the checks that follow.
    std::shared_ptr<HeadshotSelectCollectionViewCell> slot(HeadshotSelectViewController& screen, int index) {
        return std::dynamic_pointer_cast<HeadshotSelectCollectionViewCell>(
            screen.selectCollectionView()->cellForItem({0, index}));
    }
    // Walks all the slots and does not stop at the first empty one, so a photo drawn after a gap
    // would still be counted.
    int filledSlots(HeadshotSelectViewController& screen) {
        int filled = 0;
        for (int i = 0; i < HeadshotSelectViewController::slotCount; ++i)
            if (slot(screen, i)->showsPhoto()) ++filled;
        return filled;
    }
    // Taps Continue with the current selection and lets the import run to its end.
    std::shared_ptr<ImportingViewController> runImport(HeadshotSelectViewController& screen) {
        // The card has to be picked up between the tap and the queue run: a passing selection
        // dismisses it during the run, and the presenting screen would then answer null. The
        // returned pointer keeps the card readable afterwards. It is null if the tap presented
        // something else.
        screen.uploadButton()->tap();
        auto importing = std::dynamic_pointer_cast<ImportingViewController>(screen.presentedViewController());
        queue->runUntilIdle();
        return importing;
    }
};

} // namespace

// The home names what its layout draws: the sample portraits in order, bundled pictures all, and
// the settings button's gear.
TEST_F(IntakeScreens, TheHomeGivesItsSamplePortraitsAndTheSettingsGear) {
    // Names and pictures are gathered in the order the view hands out its children, so the two
    // ElementsAre checks below also fix the drawing order, not just the set of samples.
    showHome();
    std::vector<std::string> parts, pictures;
    for (const auto& [name, view] : home->samplesView()->children()) {
        parts.push_back(name);
        auto picture = std::dynamic_pointer_cast<kit::ImageView>(view);
        ASSERT_NE(picture, nullptr) << name;
        pictures.push_back(picture->source());
        EXPECT_TRUE(kit::namedImagePath(picture->source())) << picture->source() << " is not bundled";
    }
    EXPECT_THAT(parts,
                ::testing::ElementsAre("sample1", "sample2", "sample3", "sample4", "sample5", "sample6"));
    EXPECT_THAT(pictures,
                ::testing::ElementsAre("style_1", "style_2", "style_3", "style_4", "style_5", "style_6"));
    EXPECT_EQ(home->settingsButton()->title(), "\u2699");
}

TEST_F(IntakeScreens, TheGuideShowsTwoRowsOfDriftingExamplesAndLeadsToTheGrid) {
    // The expected constraint constants for one screen height. The same texts and pictures are
    // expected at both heights; the three top distances alone differ.
    struct Case {
        const char* name;
        double screenHeight;
        double titleTop, pictureTop, stripTop;
    };
    for (const auto& c : {Case{"tall screen", 844, 32, 28, 13}, Case{"short screen", 667, 12, 8, 3}}) {
        SCOPED_TRACE(c.name);
        // The old window gives up its root before it is replaced, so the screens of the previous
        // pass do not stay attached to a window that is no longer key.
        window->setRootViewController(nullptr);
        window = std::make_shared<kit::Window>(kit::Size{375, c.screenHeight});
        // The new window must be key before the home is shown, since the spacing checked below
        // goes with the screen height of this pass.
        kit::Window::setKey(window);
        home.reset();
        showHome();
        home->generateButton()->tap();
        settle();
        auto guide = std::dynamic_pointer_cast<HeadshotTypeViewController>(stackTop());
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->titleLabel()->text(), "Pick 8-12 photos of\nyourself");
        EXPECT_EQ(guide->uploadButton()->title(), "Upload Your Selfies");
        EXPECT_EQ(guide->titleTopConstraint()->constant(), c.titleTop);

        auto list = guide->typeTableView();
        ASSERT_EQ(list->numberOfItems(0), 2);
        EXPECT_EQ(list->sizeForItem({0, 0})->height, 233);
        // Row 1 is the row of bad examples. It is the one examined in detail because its texts,
        // icon and pictures differ from those of the good row.
        auto bad = std::dynamic_pointer_cast<TypeTableViewCell>(list->cellForItem({0, 1}));
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(bad->goodLabel->text(), "Bad photos");
        EXPECT_EQ(bad->descLabel->text(), "Group pics, face small or not visible, sunglasses\nanimals.");
        EXPECT_EQ(bad->goodIcon->source(), "type_bad_icon");
        EXPECT_EQ(bad->imageTopConstrait->constant(), c.pictureTop);
        EXPECT_EQ(bad->collectionViewTopConstrait->constant(), c.stripTop);
        // A long strip cycling through the row's four pictures, drifting 5 points per 0.25 s.
        EXPECT_EQ(bad->typeCollectionView->numberOfItems(0), 1000);
        // Item 5 shows picture 5 % 4 = 1 counted from zero, which is the second one, and the
        // picture names count from one: "type_bad_2".
        auto fifth =
            std::dynamic_pointer_cast<TypeCollectionViewCell>(bad->typeCollectionView->cellForItem({0, 5}));
        EXPECT_EQ(fifth->typeImage->source(), "type_bad_2");
        // 5 points per 0.25 s is 5 / 0.25 = 20 points per second, the unit this speed is given in.
        EXPECT_EQ(bad->typeCollectionView->autoScrollSpeed(), 20);
        // The strip gets its size by hand because the item size is worked out from it: in a strip
        // 120 high the item is 100 wide and fills the height.
        bad->typeCollectionView->setSize({348, 120});
        EXPECT_EQ(bad->typeCollectionView->sizeForItem({0, 0}), (kit::Size{100, 120}));

        guide->uploadButton()->tap();
        settle();
        EXPECT_NE(std::dynamic_pointer_cast<HeadshotSelectViewController>(stackTop()), nullptr);
    }
}

TEST_F(IntakeScreens, TheCountTheButtonAndTheGridFollowTheSelection) {
    // One selection size and the texts it must bring. A null requirement means that Continue
    // starts the import instead of raising an alert.
    struct Case {
        int photos;
        const char* count;
        const char* button;
        const char* requirement; // the alert a tap brings, if any
    };
    // Ten is the minimum, so the shortfall is 10 minus the count: 1 photo gives 9 more, 9 photos
    // give 1 more. With 0 photos the button first names the wanted range, while the alert already
    // names the shortfall of 10. The cases 9 and 10 sit on either side of the limit, and 15 fills
    // the grid.
    const Case cases[] = {
        {0, "(0 photos)", "Upload 10-12 Photos", "Upload at least 10 more photos"},
        {1, "(1 photo)", "Upload at least 9 more photos", "Upload at least 9 more photos"},
        {9, "(9 photos)", "Upload at least 1 more photos", "Upload at least 1 more photos"},
        {10, "(10 photos)", "Continue", nullptr},
        {15, "(15 photos)", "Continue", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.photos) + " photos");
        // Without this, open would find the home of the previous case and push a second selection
        // screen onto its stack.
        home.reset();
        // The checker is shared and outlives a pass of the loop, so the photos of the previous
        // case must go before the new ones are loaded.
        PhotoChecker::shared().clearSelection();
        selectPhotos(c.photos);
        auto screen = openSelection();
        EXPECT_EQ(screen->titleLabel()->text(), "Select photos");
        EXPECT_EQ(screen->resultLabel()->text(), "For best results, upload 10+ photos");
        EXPECT_EQ(screen->photoCountLabel()->text(), c.count);
        EXPECT_EQ(screen->uploadButton()->title(), c.button);
        EXPECT_EQ(screen->selectCollectionView()->numberOfItems(0), 15);
        EXPECT_EQ(filledSlots(*screen), c.photos);
        // With 15 photos there is no empty slot, and index 15 would lie outside the grid. For
        // smaller counts the first empty slot has the index of the count, as photos fill the grid
        // from the front.
        if (c.photos < 15) {
            auto empty = slot(*screen, c.photos);
            EXPECT_EQ(empty->userImage->source(), "headshot_add_image");
            EXPECT_FALSE(empty->attentionIcon->isHidden());
            EXPECT_TRUE(empty->removeButton->isHidden());
        }

        screen->uploadButton()->tap();
        // The card is looked for before the queue runs, because a passing import takes it away
        // again. The alert of the other cases is looked for after the queue has run.
        if (!c.requirement) {
            EXPECT_NE(std::dynamic_pointer_cast<ImportingViewController>(screen->presentedViewController()),
                      nullptr);
            EXPECT_EQ(PhotoChecker::shared().assetCount, c.photos);
        }
        queue->runUntilIdle();
        if (c.requirement) {
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->alertTitle(), "Requirement");
            EXPECT_EQ(alert()->message(), c.requirement);
            // For 0 photos this is a change: the title was "Upload 10-12 Photos" before the tap
            // and names the shortfall after it. For 1 and 9 photos it stays as it was.
            EXPECT_EQ(screen->uploadButton()->title(), c.requirement);
            EXPECT_TRUE(tapAlert("OK"));
        }
    }
}

TEST_F(IntakeScreens, AnEmptySlotOpensThePickerWithTheSelectionChosenAndAPhotoSlotDoesNothing) {
    selectPhotos(3);
    // These two are in the library but not in the selection. They follow the three selected photos
    // there, at places 3 and 4, which is where the picker toggles them below.
    addPhotos(2, "more-");
    auto screen = openSelection();

    // Slots 0 to 2 hold photos. Both ways of touching a slot are tried, the add button and the
    // selection of the item, and neither may present anything.
    slot(*screen, 1)->addButton->tap();
    screen->selectCollectionView()->selectItem({0, 2});
    queue->runUntilIdle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    screen->selectCollectionView()->selectItem({0, 7});
    queue->runUntilIdle();
    // A count of one covers the two earlier taps as well: had a filled slot asked for access, this
    // would be higher.
    EXPECT_EQ(photos->authorizationRequests, 1);
    auto picker =
        std::dynamic_pointer_cast<kit::PhotoPickerViewController>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->configuration().selectionLimit, 15);
    EXPECT_TRUE(picker->configuration().imagesOnly);
    // The current photos are handed over as already chosen. The picker's answer replaces the
    // selection, so without them a user who adds two photos would lose the first three.
    EXPECT_THAT(picker->configuration().preselectedAssetIdentifiers,
                ::testing::ElementsAre("photo-0", "photo-1", "photo-2"));

    // The user adds two more and is done: five photos in the grid.
    picker->toggle(3);
    picker->toggle(4);
    picker->addTapped();
    queue->runUntilIdle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    EXPECT_EQ(screen->photoCountLabel()->text(), "(5 photos)");
    EXPECT_EQ(filledSlots(*screen), 5);
    // The line lists the earlier photos first and the added ones after them, so it checks the
    // order of the pick as well as its size.
    EXPECT_TRUE(log.contains("Picked 5 photos: photo-0, photo-1, photo-2, more-0, more-1"));
}

TEST_F(IntakeScreens, DeniedPhotoAccessOpensTheSettingsPageInsteadOfThePicker) {
    photos->authorization = kit::PhotoAuthorizationStatus::denied;
    auto screen = openSelection();
    // The add button of an empty slot is used here, where the test above selects the item, so both
    // ways to the picker are covered.
    slot(*screen, 0)->addButton->tap();
    queue->runUntilIdle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_THAT(fakes->urlOpener->opened, ::testing::ElementsAre(kit::URLOpener::settingsURL));
}

TEST_F(IntakeScreens, PickingMoreThanFifteenIsRefusedAndKeepsTheSelection) {
    selectPhotos(4);
    auto screen = openSelection();
    // The picker is made by hand and its result passed straight to the screen. That gets round the
    // picker's own limit, so the check on the count inside the screen is what this test meets.
    auto picker = std::make_shared<kit::PhotoPickerViewController>(kit::PhotoPickerConfiguration{});
    screen->present(picker, false);
    queue->runUntilIdle();
    screen->pickerDidFinishPicking(*picker, addPhotos(16, "many-"));
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Too many photos");
    EXPECT_EQ(alert()->message(), "Please select 15 photos maximum");
    // The pick of 16 is turned down as a whole. It is not cut to 15, and the four photos loaded
    // before are still the selection.
    EXPECT_EQ(PhotoChecker::shared().fetchedAssets.size(), 4u);
    EXPECT_EQ(screen->photoCountLabel()->text(), "(4 photos)");
}

TEST_F(IntakeScreens, PhotosThatFailToLoadBringOneAlertWhoseOkReopensThePicker) {
    auto picked = addPhotos(3);
    // An entry without a picture is a photo the library knows but cannot deliver. That is a
    // different failure from an identifier the library has never heard of, and it brings a
    // different alert.
    photos->add("broken-1", std::nullopt);
    photos->add("broken-2", std::nullopt);
    picked.push_back({"broken-1"});
    picked.push_back({"broken-2"});
    auto screen = openSelection();
    auto picker = std::make_shared<kit::PhotoPickerViewController>(kit::PhotoPickerConfiguration{});
    screen->present(picker, false);
    queue->runUntilIdle();
    screen->pickerDidFinishPicking(*picker, picked);
    queue->runUntilIdle();

    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Error");
    EXPECT_EQ(alert()->message(), "Error while processing photos. Please try again");
    EXPECT_FALSE(screen->progressOverlay()->isShowing());
    // What the grid shows is what the checker holds: the three photos that loaded.
    EXPECT_EQ(screen->photoCountLabel()->text(), "(3 photos)");
    EXPECT_EQ(filledSlots(*screen), 3);
    // The three photos that loaded count towards the minimum: 10 - 3 = 7.
    EXPECT_EQ(screen->uploadButton()->title(), "Upload at least 7 more photos");

    EXPECT_TRUE(tapAlert("OK"));
    // Two photos failed, yet one OK must leave no alert behind. A second one would also stand in
    // the way of the picker that the OK reopens.
    EXPECT_EQ(alert(), nullptr) << "one alert for both photos";
    EXPECT_NE(std::dynamic_pointer_cast<kit::PhotoPickerViewController>(top()), nullptr);
}

TEST_F(IntakeScreens, PhotosTheLibraryWillNotGiveAskForAccessInTheSettings) {
    auto picked = addPhotos(2);
    // This identifier was never added to the library, so the fetch has nothing to return for it.
    // The screen treats that as missing access and points to the settings, not as a photo that
    // failed to load.
    picked.push_back({"not-shared"});
    auto screen = openSelection();
    auto picker = std::make_shared<kit::PhotoPickerViewController>(kit::PhotoPickerConfiguration{});
    screen->present(picker, false);
    queue->runUntilIdle();
    screen->pickerDidFinishPicking(*picker, picked);
    queue->runUntilIdle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), "Error");
    EXPECT_EQ(alert()->message(),
              "We couldn't access the photos you selected. Please authorize the app to access "
              "your chosen photos from the settings.");
    EXPECT_EQ(filledSlots(*screen), 2);
    EXPECT_TRUE(tapAlert("Go To Settings"));
    EXPECT_THAT(fakes->urlOpener->opened, ::testing::ElementsAre(kit::URLOpener::settingsURL));
}

TEST_F(IntakeScreens, TheGridDrawsLargePhotosReducedOnceAndSmallOnesAsTheyAre) {
    // A phone photo at the checker's working size, its pixels alternating in 2 x 2 blocks.
    auto large = kit::Bitmap::black(1024, 768);
    // Each 2 x 2 block holds the values 0, 100, 50 and 150, whose average is 300 / 4 = 75. Halving
    // the picture by merely skipping pixels would give one of the four values and never 75, so the
    // checks below can tell averaging from skipping.
    for (int y = 0; y < large.height; ++y)
        for (int x = 0; x < large.width; ++x)
            large.pixel(x, y)[0] = std::uint8_t((x % 2) * 100 + (y % 2) * 50);
    photos->add("large", kit::Image(std::move(large)));
    auto picked = addPhotos(1, "small-");
    // The large photo goes in front so that it lands in slot 0 and the small one in slot 1.
    picked.insert(picked.begin(), kit::PhotoPickerResult{"large"});
    ASSERT_FALSE(PhotoChecker::shared().loadPickedPhotos(picked));
    auto screen = openSelection();

    const auto shownLarge = slot(*screen, 0)->userImage->bitmap();
    ASSERT_NE(shownLarge, nullptr);
    EXPECT_EQ(shownLarge->width, 512);
    EXPECT_EQ(shownLarge->height, 384);
    EXPECT_EQ(shownLarge->pixel(0, 0)[0], 75); // the block's average
    // The last pixel of the reduced picture is checked too, so an error that builds up along a row
    // or column would show.
    EXPECT_EQ(shownLarge->pixel(511, 383)[0], 75);
    // This compares the bitmap pointers, not the pixels: a small photo is drawn from the very
    // bitmap the checker holds, without a copy.
    EXPECT_EQ(slot(*screen, 1)->userImage->bitmap(), PhotoChecker::shared().fetchedAssets[1]->asset.bitmap);

    // Another reload (the small photo removed) draws the same reduction, not a new one.
    slot(*screen, 1)->removeButton->tap();
    // Again the same pointer is expected. A second reduction with equal pixels would fail here,
    // which is what shows that the first one is kept across reloads.
    EXPECT_EQ(slot(*screen, 0)->userImage->bitmap(), shownLarge);
}

TEST_F(IntakeScreens, RemovingAPhotoUpdatesTheGridAndKeepsTheRunCountUntilTheNextContinue) {
    selectPhotos(11);
    auto screen = openSelection();
    slot(*screen, 0)->removeButton->tap();
    EXPECT_EQ(screen->photoCountLabel()->text(), "(10 photos)");
    EXPECT_EQ(PhotoChecker::shared().fetchedAssets.front()->assetId, "photo-1");
    // Removing a photo shortens the selection to 10 but leaves this count at the 11 that were
    // loaded. It is the total of a run, and the next Continue sets it anew from the selection.
    EXPECT_EQ(PhotoChecker::shared().assetCount, 11);
    screen->uploadButton()->tap();
    // Read straight after the tap, before the queue runs, so the new total is in place when the
    // check begins.
    EXPECT_EQ(PhotoChecker::shared().assetCount, 10);
}

TEST_F(IntakeScreens, AnImportCountsEveryPhotoAndAPassingSelectionLeadsToTheGenderScreen) {
    // Both numbers are shown with at least two digits, so 3 becomes "03".
    EXPECT_EQ(ImportingViewController::progressText(3, 12), "03/12");
    EXPECT_EQ(ImportingViewController::progressText(12, 12), "12/12");
    selectPhotos(12);
    auto screen = openSelection();
    screen->uploadButton()->tap();
    auto importing = std::dynamic_pointer_cast<ImportingViewController>(screen->presentedViewController());
    ASSERT_NE(importing, nullptr);
    EXPECT_EQ(importing->titleLabel()->text(), "Importing photos");
    // No queued work has run yet, so the count stands at zero while the total is already known.
    EXPECT_EQ(importing->descLabel()->text(), "00/12");
    EXPECT_EQ(importing->cancelButton()->title(), "Cancel");
    EXPECT_EQ(importing->importView()->cornerRadius(), 14);
    auto blur = std::dynamic_pointer_cast<kit::BlurView>(importing->importView()->child("blurView"));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->tag(), ImportingViewController::blurTag);
    EXPECT_EQ(blur->style(), "dark");

    // The card cannot be swiped away while the check runs.
    importing->dismissBySwipe();
    EXPECT_EQ(screen->presentedViewController(), importing);

    queue->runUntilIdle();
    // The card has been dismissed by now. The test's own pointer keeps it alive, so its final
    // count can still be read.
    EXPECT_EQ(importing->descLabel()->text(), "12/12");
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    settle();
    EXPECT_NE(std::dynamic_pointer_cast<SelectGenderViewController>(stackTop()), nullptr);
    // A passing run leaves one address and one stored object for each of the 12 photos.
    EXPECT_EQ(PhotoChecker::shared().imageUrls->size(), 12u);
    EXPECT_EQ(cloud->objects().size(), 12u);
}

TEST_F(IntakeScreens, RejectedPhotosAreNamedInOneAlertAndLeaveTheGrid) {
    selectPhotos(12);
    // The detector uses up one answer per photo, in the order of the selection, so the answer at
    // index 5 belongs to "photo-5". One refusal is enough to keep the run from passing, though 11
    // good photos remain.
    for (int i = 0; i < 12; ++i)
        detector->answers.push_back(i == 5 ? kit::FakeFaceDetector::faces(0) : detector->defaultAnswer);
    auto screen = openSelection();
    auto importing = runImport(*screen);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(
        alert()->alertTitle(),
        "It seems that 1 out of 12 photos you've chosen do not meet the requirements. The REASON being that "
        "there are either NO FACES detected or MULTIPLE FACES detected in a single image. Please select 1 "
        "more photos.");
    EXPECT_EQ(alert()->message(), "");
    EXPECT_EQ(screen->presentedViewController(), importing) << "the card stays until the user has read why";

    EXPECT_TRUE(tapAlert("OK"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(stackTop(), screen);
    EXPECT_EQ(screen->photoCountLabel()->text(), "(11 photos)");
    EXPECT_EQ(filledSlots(*screen), 11);
    // The refused photo has left the selection, and the 11 that remain still meet the minimum of
    // ten, so the user may continue without picking more.
    EXPECT_EQ(screen->uploadButton()->title(), "Continue");
    // The total of the finished run is cleared, so the next Continue starts from a fresh count.
    EXPECT_EQ(PhotoChecker::shared().assetCount, 0);
    for (const auto& photo : PhotoChecker::shared().fetchedAssets)
        EXPECT_NE(photo->assetId, "photo-5");
}

TEST_F(IntakeScreens, RefusedPhotosStayInViewWithTheirReasonUntilNewOnesArePicked) {
    selectPhotos(14);
    // An answer that carries an error stands for a picture the detector could not work on, which
    // must be told apart from a picture with no face in it.
    kit::FaceDetection unreadable;
    unreadable.error = "unsupported picture";
    // One photo for each reason: no face at 2, three faces at 7, an error at 11. The other 11 of
    // the 14 pass and stay in the grid.
    for (int i = 0; i < 14; ++i)
        detector->answers.push_back(i == 2    ? kit::FakeFaceDetector::faces(0)
                                    : i == 7  ? kit::FakeFaceDetector::faces(3)
                                    : i == 11 ? unreadable
                                              : detector->defaultAnswer);
    auto screen = openSelection();
    EXPECT_TRUE(screen->refusedCollectionView()->isHidden()) << "nothing refused yet";
    EXPECT_TRUE(screen->refusedLabel()->isHidden());
    runImport(*screen);
    EXPECT_TRUE(tapAlert("OK"));
    settle();

    EXPECT_EQ(filledSlots(*screen), 11);
    EXPECT_FALSE(screen->refusedLabel()->isHidden());
    EXPECT_FALSE(screen->refusedCollectionView()->isHidden());
    auto strip = screen->refusedCollectionView();
    ASSERT_EQ(strip->numberOfItems(0), 3);
    struct Expected {
        const char* assetId;
        const char* reason;
    };
    // The refusals are expected in the order of the selection, both in the strip and in the
    // checker's own list, which the loop compares by the same index.
    const std::array expected{Expected{"photo-2", "No face found"}, Expected{"photo-7", "More than one face"},
                              Expected{"photo-11", "Could not be read"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[std::size_t(i)].assetId);
        auto cell = std::dynamic_pointer_cast<RefusedPhotoCollectionViewCell>(strip->cellForItem({0, i}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reasonLabel->text(), expected[std::size_t(i)].reason);
        EXPECT_NE(cell->photoImage->bitmap(), nullptr) << "the photo itself is shown";
        EXPECT_EQ(PhotoChecker::shared().refusedPhotos[std::size_t(i)].photo.assetId,
                  expected[std::size_t(i)].assetId);
    }

    // A new pick replaces the selection: the old refusals go.
    ASSERT_FALSE(PhotoChecker::shared().loadPickedPhotos(addPhotos(10, "new-")));
    // The photos were loaded straight into the checker and not through the picker, so the screen
    // has to be told to read the selection again.
    screen->refreshSelection();
    EXPECT_TRUE(screen->refusedCollectionView()->isHidden());
    EXPECT_EQ(screen->refusedCollectionView()->numberOfItems(0), 0);
}

TEST_F(IntakeScreens, ARunThatFailsWithoutRefusingAPhotoSaysTheUploadsFailed) {
    selectPhotos(10);
    // Three photos have no pixels: they are neither refused nor uploaded, leaving seven uploads.
    for (int i : {2, 4, 6})
        PhotoChecker::shared().fetchedAssets[std::size_t(i)]->asset = kit::Image();
    auto screen = openSelection();
    runImport(*screen);
    ASSERT_NE(alert(), nullptr);
    // No photo was refused, so the alert must not speak of faces. Seven uploads out of ten fall
    // short, and the text blames the upload instead.
    EXPECT_EQ(
        alert()->alertTitle(),
        "Some of your photos could not be uploaded. Please check your internet connection and try again.");
    EXPECT_TRUE(tapAlert("OK"));
    // The three photos without pixels leave the selection as refused ones do: 10 - 3 = 7.
    EXPECT_EQ(screen->photoCountLabel()->text(), "(7 photos)");
}

TEST_F(IntakeScreens, CancelStopsTheCheckSoALateResultCannotOpenTheGenderScreen) {
    selectPhotos(10);
    auto screen = openSelection();
    auto hooked = std::make_shared<HookedDetector>();
    // This takes the place of the detector set by the fixture and must happen before Continue. The
    // fixture's destructor clears the shared detector again, so the hook does not outlive the
    // test.
    kit::FaceDetector::setShared(hooked);
    // Declared ahead of the hook, which captures it by reference: the card does not exist until
    // Continue is tapped. It is assigned before the queue runs, so the hook finds it set at the
    // fourth photo.
    std::shared_ptr<ImportingViewController> importing;
    // The user cancels while the fourth photo is being checked; its result comes after.
    hooked->before = [&importing](int call) {
        if (call != 3) return;
        importing->cancelTapped();
        // A second tap on Cancel must change nothing, as a quick double tap would send it.
        importing->cancelTapped();
    };
    screen->uploadButton()->tap();
    importing = std::dynamic_pointer_cast<ImportingViewController>(screen->presentedViewController());
    ASSERT_NE(importing, nullptr);
    queue->runUntilIdle();
    settle();

    // The fourth photo was already being checked when the cancel came; the remaining six are never
    // looked at.
    EXPECT_EQ(hooked->calls, 4);
    // Photos 0 to 2 were uploaded before the cancel. The fourth passes its check afterwards, but
    // its late result must not lead to an upload.
    EXPECT_EQ(cloud->objects().size(), 3u);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(stackTop(), screen);
    // The checker holds its delegate weakly. With none left, a result that arrives late has nobody
    // to report to and cannot move the screens on.
    EXPECT_TRUE(PhotoChecker::shared().delegate.expired());
    EXPECT_TRUE(PhotoChecker::shared().fetchedAssets.empty());
    EXPECT_TRUE(PhotoChecker::shared().imageUrls->empty());
    EXPECT_EQ(importing->descLabel()->text(), "03/10");
    EXPECT_EQ(screen->photoCountLabel()->text(), "(0 photos)");
    EXPECT_EQ(screen->uploadButton()->title(), "Upload at least 10 more photos");
    EXPECT_EQ(filledSlots(*screen), 0);
}

TEST_F(IntakeScreens, AGenderTapChoosesItMarksItAndOpensTheCatalogueOnce) {
    auto gender = open<SelectGenderViewController>(Screens::selectGender);
    EXPECT_EQ(gender->titleLabel()->text(), "Select gender");
    EXPECT_EQ(gender->descLabel()->text(),
              "AI will give different style options according to the\ngender you choose.");
    // The choice stands at male before any tap, so female is tapped first: that way the change can
    // be seen.
    EXPECT_EQ(PhotoChecker::shared().selectedGender, GenderTypes::male);

    // Two taps before the queue runs, and a third after it, must together open one catalogue. The
    // stack size below proves it.
    gender->femaleView()->tap();
    gender->femaleView()->tap();
    EXPECT_EQ(PhotoChecker::shared().selectedGender, GenderTypes::female);
    EXPECT_EQ(gender->femaleView()->backgroundColor()->hex(),
              SelectGenderViewController::selectedBackground().hex());
    EXPECT_EQ(gender->maleView()->backgroundColor()->hex(),
              SelectGenderViewController::otherBackground().hex());
    EXPECT_EQ(gender->femaleSelectedImage()->source(), "gender_selected");
    EXPECT_EQ(gender->maleSelectedImage()->source(), "gender_not_selected");
    queue->runUntilIdle();
    gender->femaleView()->tap();
    queue->runUntilIdle();
    settle();
    EXPECT_EQ(stackSize(), 3u) << "home, gender, one catalogue";
    auto catalogue = std::dynamic_pointer_cast<PickCategoryViewController>(stackTop());
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->genderRaw, "female");

    // Back, and the other gender: the last one chosen is the one used.
    stack()->popViewController(true);
    settle();
    // The guard against repeated taps must end once the user is back on this screen, or this tap
    // would open nothing.
    gender->maleView()->tap();
    queue->runUntilIdle();
    settle();
    EXPECT_EQ(PhotoChecker::shared().selectedGender, GenderTypes::male);
    EXPECT_EQ(std::dynamic_pointer_cast<PickCategoryViewController>(stackTop())->genderRaw, "male");
}
