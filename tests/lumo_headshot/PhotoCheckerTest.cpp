/*
 * Runs the photo checker against a fake photo library, face detector and image processing and an
 * in-memory cloud, so a whole check takes place inside one test. Picked photos go into
 * `fetchedAssets`, then one by one through the face test, crop, square, JPEG and upload, while
 * progress and the verdict reach a recording delegate. Later steps wait on a main queue that the
 * test drains by hand, which lets a test cancel between two steps. The fakes are installed as
 * shared objects, so they must be in place before photos are loaded.
 */
#include "Lumo/headshot/PhotoChecker.h"

#include "Cloud/MemoryCloud.h"
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Testing/FakeFaceDetector.h"
#include "Kit/Testing/FakeImageProcessing.h"
#include "Kit/Testing/FakePhotoLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>

using namespace lumo;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Writes progress and the verdict into one list of strings, so that a single comparison checks
// their order as well as their content: photo 3 gives "advance 3", and two rejected photos give
// "finish invalid 2".
class Recorder : public PhotoCheckerDelegate {
  public:
    void photoCheckDidAdvance(int index) override {
        events.push_back("advance " + std::to_string(index));
        // The hook runs inside the delegate call, after the event is stored, so a test can change
        // the fakes before the checker goes on to the next photo.
        if (onAdvance) onAdvance(index);
    }
    void photoCheckDidFinish(AssetCatalogStatus status, int invalidCount) override {
        events.push_back(std::string("finish ") +
                         (status == AssetCatalogStatus::valid ? "valid " : "invalid ") +
                         std::to_string(invalidCount));
    }
    void trainRequestStatusDidChange(TrainRequestStatus status) override { train.push_back(status); }
    void packRequestStatusDidChange(PackRequestStatus status) override { pack.push_back(status); }

    std::vector<std::string> events;
    std::vector<TrainRequestStatus> train;
    std::vector<PackRequestStatus> pack;
    std::function<void(int)> onAdvance;
};

// Image processing whose JPEG step can run a hook: the moment between squaring and upload.
class HookedImageProcessing : public kit::FakeImageProcessing {
  public:
    std::optional<std::vector<std::uint8_t>> jpegData(const kit::Image& image, double quality) override {
        // The hook gets the number of JPEG calls made before this one, so 2 means the third photo.
        // It runs before the base call, so a failure switched on here already hits the same photo.
        if (beforeJpeg) beforeJpeg(jpegCalls);
        return FakeImageProcessing::jpegData(image, quality);
    }
    std::function<void(int)> beforeJpeg;
};

kit::Image photo(int width = 40, int height = 30, std::uint8_t shade = 200) {
    kit::Bitmap bitmap = kit::Bitmap::black(width, height);
    std::fill(bitmap.rgb.begin(), bitmap.rgb.end(), shade);
    return kit::Image(std::move(bitmap));
}

std::vector<std::string> advances(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
        out.push_back("advance " + std::to_string(i));
    return out;
}

class PhotoCheckerTest : public testing::Test {
  public:
    void SetUp() override {
        queue = kit::ManualMainQueue::install();
        library = std::make_shared<kit::FakePhotoLibrary>();
        detector = std::make_shared<kit::FakeFaceDetector>();
        processing = std::make_shared<HookedImageProcessing>();
        processing->drawPixels = false;
        kit::PhotoLibrary::setShared(library);
        kit::FaceDetector::setShared(detector);
        kit::ImageProcessing::setShared(processing);
        cloud = std::make_shared<cloud::MemoryCloud>();
        cloud->setCurrentUid("u1");
        checker = std::make_unique<PhotoChecker>(cloud);
        recorder = std::make_shared<Recorder>();
        // The checker holds its delegate weakly, so the fixture's `recorder` member is what keeps
        // it alive; a temporary here would receive nothing.
        checker->delegate = recorder;
    }
    void TearDown() override {
        // The checker goes first, while the fakes it works with are still installed. Clearing the
        // shared objects keeps this test's fakes out of the next one.
        checker.reset();
        kit::PhotoLibrary::setShared(nullptr);
        kit::FaceDetector::setShared(nullptr);
        kit::ImageProcessing::setShared(nullptr);
    }

    // Puts `count` photos in the library and loads them as the selection screen does.
    void pick(int count, const std::string& prefix = "photo-") {
        std::vector<kit::PhotoPickerResult> results;
        for (int i = 0; i < count; ++i) {
            const std::string id = prefix + std::to_string(i);
            // Widths run 40, 41, 42 and so on, so a detector that sees only the picture can still
            // tell which photo it has: photo-2 is 42 wide.
            library->add(id, photo(40 + i, 30));
            results.push_back({id});
        }
        // True would mean that a photo failed to load. A failed ASSERT leaves only this helper,
        // not the test that called it.
        ASSERT_FALSE(checker->loadPickedPhotos(results));
    }
    // The order matters: prepareRun takes the photo count from the loaded list, checkNextPhoto
    // does the first face test at once and queues what follows, and draining the queue carries the
    // run to its verdict.
    void run() {
        checker->prepareRun();
        checker->checkNextPhoto();
        queue->runUntilIdle();
    }
    std::vector<std::string> assetIds() const {
        std::vector<std::string> ids;
        for (const auto& asset : checker->fetchedAssets)
            ids.push_back(asset ? asset->assetId : "<none>");
        return ids;
    }

    std::shared_ptr<kit::ManualMainQueue> queue;
    std::shared_ptr<kit::FakePhotoLibrary> library;
    std::shared_ptr<kit::FakeFaceDetector> detector;
    std::shared_ptr<HookedImageProcessing> processing;
    std::shared_ptr<cloud::MemoryCloud> cloud;
    std::unique_ptr<PhotoChecker> checker;
    std::shared_ptr<Recorder> recorder;
};

} // namespace

TEST_F(PhotoCheckerTest, StartsWithTheDocumentedValuesAndIsSharedOnce) {
    const PhotoChecker fresh;
    EXPECT_THAT(fresh.fetchedAssets, IsEmpty());
    EXPECT_EQ(fresh.assetCount, 0);
    EXPECT_EQ(fresh.currentRunCount, 0);
    EXPECT_THAT(fresh.invalidAssetIndexes, IsEmpty());
    EXPECT_THAT(fresh.validAssetIndexes, IsEmpty());
    ASSERT_TRUE(fresh.imageUrls);
    EXPECT_THAT(*fresh.imageUrls, IsEmpty());
    ASSERT_TRUE(fresh.selectedModels);
    EXPECT_THAT(*fresh.selectedModels, IsEmpty());
    EXPECT_EQ(fresh.resultedModelId, "");
    EXPECT_EQ(fresh.resultedPackId, "");
    ASSERT_TRUE(fresh.packSelectedModel);
    EXPECT_FALSE(fresh.packSelectedModelId);
    EXPECT_FALSE(fresh.packSelectedGender);
    EXPECT_TRUE(fresh.delegate.expired());
    // The status is valid before any run, so `valid` alone does not show that photos were checked.
    EXPECT_EQ(fresh.assetCatalogStatus, AssetCatalogStatus::valid);
    EXPECT_FALSE(fresh.selectedGender);
    EXPECT_EQ(fresh.trainRequestStatus, TrainRequestStatus::started);
    EXPECT_EQ(fresh.packRequestStatus, PackRequestStatus::started);
    EXPECT_EQ(&PhotoChecker::shared(), &PhotoChecker::shared());
}

TEST_F(PhotoCheckerTest, TenPhotosWithOneFaceEachAreSquaredUploadedAndTheRunIsValid) {
    kit::LogCapture log;
    pick(10);
    run();

    std::vector<std::string> expected = advances(0, 10);
    expected.push_back("finish valid 0");
    EXPECT_EQ(recorder->events, expected);
    EXPECT_EQ(checker->assetCatalogStatus, AssetCatalogStatus::valid);
    ASSERT_EQ(checker->imageUrls->size(), 10u);
    EXPECT_EQ(checker->fetchedAssets.size(), 10u);

    // One object per photo at "{uid}/{UUID}.jpg", a 1024 square at the highest quality.
    ASSERT_EQ(cloud->objects().size(), 10u);
    const std::regex objectPath("u1/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg");
    for (const auto& [path, object] : cloud->objects()) {
        EXPECT_TRUE(std::regex_match(path, objectPath)) << path;
        EXPECT_EQ(object.contentType, "image/jpg");
        // The size is read back from the uploaded bytes, so this checks what reached storage and
        // not just what the processing step was asked for.
        auto square = kit::FakeImageProcessing::decodeFakeJpeg(object.bytes);
        ASSERT_TRUE(square);
        EXPECT_EQ(square->width(), 1024);
        EXPECT_EQ(square->height(), 1024);
    }
    EXPECT_EQ(processing->lastJpegQuality, 1.0);
    EXPECT_EQ(checker->imageUrls->front().rfind("memory://storage/u1/", 0), 0u);

    const auto lines = log.lines();
    EXPECT_EQ(lines.front(), "CurrentCount 0,assetCount: 10");
    EXPECT_TRUE(log.contains("CurrentCount 10,assetCount: 10"));
    // Cuts the address before its query part; without a '?' find returns npos and substr keeps the
    // whole text. The logged count includes the new upload, so address 0 goes with 1 and address 9
    // with 10.
    auto withoutToken = [](const std::string& url) { return url.substr(0, url.find('?')); };
    EXPECT_TRUE(log.contains("Uploaded Image count: 1 " + withoutToken(checker->imageUrls->at(0))));
    EXPECT_TRUE(log.contains("Uploaded Image count: 10 " + withoutToken(checker->imageUrls->at(9))));
}

TEST_F(PhotoCheckerTest, NoFaceAndTwoFacesAreRejectedAndOnlyAcceptedPhotosStay) {
    // Twelve photos less two rejected leaves ten, more than the eight a run needs, so the invalid
    // verdict can only come from the rejections.
    pick(12);
    for (int i = 0; i < 12; ++i)
        detector->answers.push_back(i == 3   ? kit::FakeFaceDetector::faces(0)
                                    : i == 7 ? kit::FakeFaceDetector::faces(2)
                                             : detector->defaultAnswer);
    run();

    EXPECT_EQ(recorder->events.back(), "finish invalid 2");
    EXPECT_EQ(recorder->events.size(), 13u) << "every photo reports its progress once";
    EXPECT_EQ(checker->assetCatalogStatus, AssetCatalogStatus::invalid);
    // The indexes refer to the list as it was picked. Once the rejected photos are gone, photo-4
    // sits at index 3, so these numbers must not be used on the shortened list.
    EXPECT_THAT(checker->invalidAssetIndexes, ElementsAre(3, 7));
    EXPECT_THAT(*checker->imageUrls, IsEmpty()) << "every upload of a rejected run is dropped";
    EXPECT_EQ(assetIds(),
              (std::vector<std::string>{"photo-0", "photo-1", "photo-2", "photo-4", "photo-5", "photo-6",
                                        "photo-8", "photo-9", "photo-10", "photo-11"}));
}

// Each case spoils only the third of ten photos. Nine good ones remain, enough to pass the
// minimum, so the verdict depends on that one failure.
TEST_F(PhotoCheckerTest, EveryWayAPhotoFailsRejectsItAndTheRunGoesOn) {
    struct Case {
        const char* name;
        std::function<void(PhotoCheckerTest&)> arrange; // makes photo 2 fail
        bool photoStays;                                // uploads that fail keep the photo
        const char* logLine;
    };
    const Case cases[] = {
        {"detector error",
         [](PhotoCheckerTest& t) {
             // Only the first three answers are given; after them the fake goes on with an
             // accepted answer, which lets photos 3 to 9 pass.
             t.detector->answers = {t.detector->defaultAnswer, t.detector->defaultAnswer,
                                    kit::FaceDetection::failed("vision failed")};
         },
         false, nullptr},
        {"empty crop", // a face box far outside the picture: even with the margin nothing is left
         [](PhotoCheckerTest& t) {
             t.detector->answers = {t.detector->defaultAnswer, t.detector->defaultAnswer,
                                    kit::FakeFaceDetector::face(30, 30, 0.1, 0.1)};
         },
         false, nullptr},
        {"square not drawn",
         [](PhotoCheckerTest& t) {
             // Photo 1's progress report switches the failure on and photo 2's switches it off
             // again, so photo 2 alone is squared while it is set.
             t.recorder->onAdvance = [&t](int i) { t.processing->failSquare = i == 1; };
         },
         false, nullptr},
        {"JPEG not encoded",
         [](PhotoCheckerTest& t) {
             t.processing->beforeJpeg = [&t](int calls) { t.processing->failJpeg = calls == 2; };
         },
         true, nullptr},
        {"upload fails",
         [](PhotoCheckerTest& t) {
             t.processing->beforeJpeg = [&t](int calls) {
                 // Armed at the third encoding, the failure waits for the upload that follows it.
                 // It is used up there, since the later photos upload normally.
                 if (calls == 2) t.cloud->fail("upload", cloud::Error::unavailable("offline"));
             };
         },
         true, "unavailable: offline"},
        {"no download URL",
         [](PhotoCheckerTest& t) {
             t.processing->beforeJpeg = [&t](int calls) {
                 if (calls == 2) t.cloud->fail("downloadURL", cloud::Error::notFound("gone"));
             };
         },
         true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls these once around the whole body, so each case rebuilds the fixture by
        // hand. Otherwise hooks, uploads and leftover answers of one case would reach the next.
        TearDown();
        SetUp();
        kit::LogCapture log;
        pick(10);
        c.arrange(*this);
        run();
        EXPECT_EQ(recorder->events.size(), 11u);
        EXPECT_EQ(recorder->events.back(), "finish invalid 1");
        EXPECT_THAT(checker->invalidAssetIndexes, ElementsAre(2));
        EXPECT_THAT(*checker->imageUrls, IsEmpty());
        EXPECT_EQ(checker->fetchedAssets.size(), c.photoStays ? 10u : 9u);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
    }
}

// No photo is rejected here, so the count is 0 while the verdict is still invalid. A delegate has
// to read the status and cannot conclude success from the count.
TEST_F(PhotoCheckerTest, SevenGoodPhotosAreNotEnoughAndTheRunEndsInvalidWithCountZero) {
    pick(7);
    run();
    EXPECT_EQ(recorder->events.back(), "finish invalid 0");
    EXPECT_EQ(checker->assetCatalogStatus, AssetCatalogStatus::invalid);
    EXPECT_THAT(*checker->imageUrls, IsEmpty());
    EXPECT_EQ(checker->fetchedAssets.size(), 7u);
}

TEST_F(PhotoCheckerTest, EightUploadsAreEnough) {
    pick(8);
    run();
    EXPECT_EQ(recorder->events.back(), "finish valid 0");
}

TEST_F(PhotoCheckerTest, EmptyEntriesAreSteppedOverWithoutAReport) {
    pick(10);
    checker->fetchedAssets.insert(checker->fetchedAssets.begin() + 2, std::nullopt);
    // This position is counted after the first insertion, so the two gaps end up at indexes 2 and
    // 5 of twelve entries. One is no asset at all, the other an asset without a bitmap.
    checker->fetchedAssets.insert(checker->fetchedAssets.begin() + 5, AssetModel{"no-bitmap", kit::Image{}});
    run();
    EXPECT_EQ(checker->assetCount, 12);
    // Progress carries the position in the list, so 2 and 5 are missing and the last report is 11,
    // not 9.
    std::vector<std::string> expected = {"advance 0",  "advance 1",  "advance 3",     "advance 4",
                                         "advance 6",  "advance 7",  "advance 8",     "advance 9",
                                         "advance 10", "advance 11", "finish valid 0"};
    EXPECT_EQ(recorder->events, expected);
    EXPECT_EQ(checker->imageUrls->size(), 10u);
    EXPECT_THAT(checker->invalidAssetIndexes, IsEmpty());
    EXPECT_EQ(detector->seenSizes.size(), 10u);
}

TEST_F(PhotoCheckerTest, AnUploadInFlightWhenTheUserCancelsNeverReachesTheNextSelection) {
    pick(10);
    checker->prepareRun();
    // The third photo's upload is on its way when the user cancels the import.
    processing->beforeJpeg = [this](int calls) {
        // The selection is cleared from inside the checker's own JPEG step, so the rest of that
        // step goes on with a photo that no longer belongs to any selection.
        if (calls == 2) checker->clearSelection();
    };
    checker->checkNextPhoto();
    queue->runUntilIdle();
    EXPECT_EQ(recorder->events, advances(0, 2)) << "nothing is reported after the cancel";
    EXPECT_THAT(*checker->imageUrls, IsEmpty());
    EXPECT_THAT(checker->validAssetIndexes, IsEmpty());

    processing->beforeJpeg = nullptr;
    recorder->events.clear();
    pick(9, "second-");
    run();
    std::vector<std::string> expected = advances(0, 9);
    expected.push_back("finish valid 0");
    EXPECT_EQ(recorder->events, expected);
    // A late address from the cancelled upload would make this ten.
    EXPECT_EQ(checker->imageUrls->size(), 9u);
}

TEST_F(PhotoCheckerTest, AFaceTestResultWaitingOnTheQueueIsDroppedByAReset) {
    pick(10);
    checker->prepareRun();
    checker->checkNextPhoto(); // the face test has passed; accepting waits on the main queue
    // The reset falls between the passed face test and the queued step; draining the queue
    // afterwards shows that the accepted photo is not uploaded.
    checker->clearSelection();
    queue->runUntilIdle();
    EXPECT_THAT(recorder->events, IsEmpty());
    EXPECT_TRUE(cloud->objects().empty());
}

TEST_F(PhotoCheckerTest, ARunStartedAgainAfterAValidRunStartsFromAnEmptyUrlList) {
    pick(10);
    run();
    ASSERT_EQ(checker->imageUrls->size(), 10u);
    run();
    EXPECT_EQ(checker->imageUrls->size(), 10u) << "the same photos are not sent twice";
    EXPECT_EQ(recorder->events.back(), "finish valid 0");
}

TEST_F(PhotoCheckerTest, ResetsKeepWhatTheyShould) {
    pick(10);
    checker->imageUrls = std::vector<std::string>{"a"};
    checker->invalidAssetIndexes = {1};
    checker->validAssetIndexes = {0};
    checker->currentRunCount = 4;

    // This reset keeps the photos but sets the count to 0, so the count no longer matches the list
    // until prepareRun takes it again.
    checker->resetAfterRejection();
    EXPECT_EQ(checker->fetchedAssets.size(), 10u);
    EXPECT_EQ(checker->assetCount, 0);
    EXPECT_EQ(checker->currentRunCount, 0);
    EXPECT_THAT(checker->invalidAssetIndexes, IsEmpty());
    EXPECT_THAT(*checker->imageUrls, IsEmpty());

    checker->prepareRun();
    EXPECT_EQ(checker->assetCount, 10);

    checker->clearSelection();
    EXPECT_THAT(checker->fetchedAssets, IsEmpty());
    EXPECT_EQ(checker->assetCount, 0);
}

TEST_F(PhotoCheckerTest, LoadingSkipsResultsWithoutIdentifierAndRedrawsUpright) {
    kit::Bitmap stored = kit::Bitmap::black(3, 2);
    // In a picture 3 wide and 2 high, a quarter turn right moves (x, y) to (1 − y, x), so the mark
    // at (0, 1) lands on (0, 0) and the size becomes 2 × 3.
    stored.pixel(0, 1)[0] = 'd'; // bottom left; turned right it becomes the top left
    library->add("turned", kit::Image(stored, kit::ImageOrientation::right));
    library->add("plain", photo());

    // A result without an identifier and one the library does not know are both left out: false is
    // returned, and the count is that of the loaded photos.
    EXPECT_FALSE(checker->loadPickedPhotos({{"turned"}, {std::nullopt}, {"plain"}, {"not-in-library"}}));
    ASSERT_EQ(assetIds(), (std::vector<std::string>{"turned", "plain"}));
    EXPECT_EQ(checker->assetCount, 2) << "fewer loaded than picked: the screen asks for access";
    const kit::Image& upright = checker->fetchedAssets[0]->asset;
    EXPECT_EQ(upright.orientation, kit::ImageOrientation::up);
    EXPECT_EQ(upright.width(), 2);
    EXPECT_EQ(upright.bitmap->pixel(0, 0)[0], 'd');
    ASSERT_FALSE(library->requests.empty());
    EXPECT_EQ(library->requests[0].options.maximumLongSide, PhotoChecker::workingLongSide);
}

TEST_F(PhotoCheckerTest, PickedPhotosLoadSideBySideAndKeepThePickedOrder) {
    for (const char* id : {"first", "second", "third"})
        library->add(id, photo());
    // The first photo's load waits until another one has started beside it: loading one after
    // the other would never get there.
    std::mutex mutex;
    std::condition_variable changed;
    bool otherStarted = false, sawOverlap = false;
    library->onRequest = [&](const std::string& id) {
        std::unique_lock lock(mutex);
        if (id == "first") {
            // Waiting releases the mutex, so the other loads can enter the hook. The predicate
            // covers another load having come first, and the time limit turns one-after-another
            // loading into a failed test rather than a hang.
            sawOverlap = changed.wait_for(lock, std::chrono::seconds(30), [&] { return otherStarted; });
        } else {
            otherStarted = true;
            changed.notify_all();
        }
    };
    EXPECT_FALSE(checker->loadPickedPhotos({{"first"}, {"second"}, {"third"}}));
    EXPECT_TRUE(sawOverlap);
    EXPECT_EQ(assetIds(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(checker->assetCount, 3);
}

TEST_F(PhotoCheckerTest, ADetectorThatSearchesConcurrentlyIsAskedWhileThePickLoadsAndNotAgain) {
    // Answers by the picture (its width), from any thread: one face, except none for width 42.
    class ConcurrentDetector : public kit::FaceDetector {
      public:
        kit::FaceDetection detectFaces(const kit::Image& image) override {
            ++calls;
            return image.width() == 42 ? kit::FaceDetection{} : kit::FakeFaceDetector::faces(1);
        }
        bool searchesConcurrently() const override { return true; }
        std::atomic<int> calls{0};
    };
    auto concurrent = std::make_shared<ConcurrentDetector>();
    kit::FaceDetector::setShared(concurrent);
    pick(10);
    EXPECT_EQ(concurrent->calls, 10);
    for (const auto& asset : checker->fetchedAssets)
        EXPECT_TRUE(asset->faces);
    run();
    EXPECT_EQ(concurrent->calls, 10) << "the run uses the answers found while loading";
    EXPECT_EQ(checker->invalidAssetIndexes, std::vector<int>{2}); // photo-2 is 42 pixels wide
    EXPECT_EQ(checker->validAssetIndexes.size(), 9u);
}

// A known identifier without a picture is a failed load and returns true, unlike an unknown
// identifier, which is skipped. The good photos stay in the list, but the count keeps its old
// value, here 0.
TEST_F(PhotoCheckerTest, APhotoThatFailsToLoadIsReportedAndTheCountIsLeftAlone) {
    library->add("good", photo());
    library->add("broken", std::nullopt);
    library->add("good2", photo());
    EXPECT_TRUE(checker->loadPickedPhotos({{"good"}, {"broken"}, {"good2"}}));
    EXPECT_EQ(assetIds(), (std::vector<std::string>{"good", "good2"}));
    EXPECT_EQ(checker->assetCount, 0);
}

TEST(PhotoCheckerCrop, OneFaceIsWidenedByTheMarginOnEverySide) {
    // A 1000 × 800 picture, face box 0.2 wide and 0.25 high with its lower-left corner at (0.4, 0.5).
    const auto rect = PhotoChecker::faceCropRect({{0.4, 0.5, 0.2, 0.25, 1}}, 1000, 800, 250);
    EXPECT_DOUBLE_EQ(rect.x, 400 - 250);
    // The box's lower edge is 400 from the top and its upper edge 200, so y becomes −50. The
    // rectangle may reach outside the picture; it is not clipped here.
    EXPECT_DOUBLE_EQ(rect.y, (1 - 0.5) * 800 - 200 - 250); // top edge, from the top
    EXPECT_DOUBLE_EQ(rect.width, 200 + 500);
    EXPECT_DOUBLE_EQ(rect.height, 200 + 500);
}

// The faces cover 10 to 20 and 50 to 60 across, and the result runs from 0 to 70: the margin of 10
// lies outside both outermost edges.
TEST(PhotoCheckerCrop, SeveralFacesAverageAndWidenByTheirSpread) {
    const auto rect =
        PhotoChecker::faceCropRect({{0.1, 0.5, 0.1, 0.1, 1}, {0.5, 0.5, 0.1, 0.1, 1}}, 100, 100, 10);
    // avgX 30, minX 10: offset = 10 + 30 − 10 = 30.
    EXPECT_DOUBLE_EQ(rect.x, 0);
    EXPECT_DOUBLE_EQ(rect.y, 40 - 30);
    EXPECT_DOUBLE_EQ(rect.width, 10 + 60);
}

TEST_F(PhotoCheckerTest, AFaceAtThePictureEdgeIsAcceptedWithAClippedCrop) {
    // Face in the lower-left corner of a 400 × 300 picture.
    detector->answers = {kit::FakeFaceDetector::face(0.0, 0.0, 0.2, 0.2)};
    const FaceCropResult result = checker->faceTest(photo(400, 300), 250);
    ASSERT_EQ(result.kind, FaceCropResult::Kind::success);
    EXPECT_EQ(result.crop.width(), 80 + 250); // left edge clipped at 0
    EXPECT_EQ(result.crop.height(), 300);     // from 10 above the top to below the bottom: all of it
    // A negative x shows that the processing step gets the unclipped rectangle and does the
    // clipping itself.
    EXPECT_LT(processing->lastCropRect->x, 0);
}

TEST_F(PhotoCheckerTest, FaceTestVerdicts) {
    struct Case {
        kit::FaceDetection detection;
        FaceCropResult::Kind expected;
    };
    // In the last case the box is at −9 × 40 = −360 and 4 wide; with the margin it ends at −106,
    // left of the picture. An empty crop counts as no face found, while a detector error is a
    // failure.
    const Case cases[] = {
        {kit::FakeFaceDetector::faces(1), FaceCropResult::Kind::success},
        {kit::FakeFaceDetector::faces(0), FaceCropResult::Kind::notFound},
        {kit::FakeFaceDetector::faces(2), FaceCropResult::Kind::multipleFaces},
        {kit::FakeFaceDetector::faces(5), FaceCropResult::Kind::multipleFaces},
        {kit::FaceDetection::failed("no GPU"), FaceCropResult::Kind::failure},
        {kit::FakeFaceDetector::face(-9, -9, 0.1, 0.1), FaceCropResult::Kind::notFound}, // crop empty
    };
    for (const auto& c : cases) {
        detector->answers = {c.detection};
        EXPECT_EQ(checker->faceTest(photo(), 250).kind, c.expected);
    }
    detector->answers = {kit::FaceDetection::failed("no GPU")};
    EXPECT_EQ(checker->faceTest(photo(), 250).error, "no GPU");
}
