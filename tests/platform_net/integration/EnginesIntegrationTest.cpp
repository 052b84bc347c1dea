// The creation engines against a real lumo-server: a prompt becomes a stored JPEG, a history
// record and a media-store copy; an upscale replaces the record; a video registers, finishes and
// downloads; a deletion marks the document and removes the object.
#include "Cloud/HttpCloud.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/video/VideoGenerator.h"
#include "Platform/media/LibJpegWriter.h"
#include "Platform/net/CachedImageLoader.h"
#include "Platform/net/CurlFileDownloader.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace lumo;

namespace {

// Keeps every output in order of arrival, so a test can wait for the list to fill and then examine
// the last entry.
struct Recorder : PhotoGeneratorDelegate {
    std::vector<PhotoGeneratorOutput> outputs;
    void handleOutput(const PhotoGeneratorOutput& output) override { outputs.push_back(output); }
};

class EnginesIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        queue = std::make_shared<kit::RunLoopMainQueue>();
        kit::MainQueue::setMain(queue);
        kit::Paths::setDataDirectory(device.path());
        kit::UserDefaults::resetStandard();
        // The history is one shared object that outlives each test, so it is emptied here and
        // again in TearDown.
        CreationHistory::shared().resetForTesting();
        kit::ImageLoader::setShared(std::make_shared<platform::CachedImageLoader>());
        kit::FileDownloader::setShared(std::make_shared<platform::CurlFileDownloader>());
        kit::JpegWriter::setShared(std::make_shared<platform::LibJpegWriter>());
        // Each test starts its own server process on its own data folder, so no records carry
        // over.
        server = std::make_unique<cloudtest::ServerProcess>(serverData.path());
        client = std::make_shared<cloud::HttpCloud>(server->baseURL());
        bool signedIn = false;
        client->signInAnonymously([&](cloud::Result<cloud::User> user) { signedIn = user.ok(); });
        // The sign-in answer is delivered while the queue runs. A fatal failure here skips the
        // test body, which needs the user id for its document paths.
        ASSERT_TRUE(queue->runUntil([&] { return signedIn; }, 30));
        uid = client->currentUser()->uid;
    }
    void TearDown() override {
        kit::ImageLoader::setShared(nullptr);
        kit::FileDownloader::setShared(nullptr);
        kit::JpegWriter::setShared(nullptr);
        CreationHistory::shared().resetForTesting();
        // The client goes before the server it talks to.
        client.reset();
        server.reset();
    }

    // Fetches one document and waits for it. A failed request and a document that does not exist
    // both give nothing; `done` is kept apart from `fields` so that neither leaves the wait
    // hanging.
    std::optional<cloud::Fields> document(const std::string& path) {
        std::optional<cloud::Fields> fields;
        bool done = false;
        client->getDocument(path, [&](cloud::Result<cloud::DocumentSnapshot> snapshot) {
            if (snapshot && snapshot->exists) fields = snapshot->fields;
            done = true;
        });
        EXPECT_TRUE(queue->runUntil([&] { return done; }, 30));
        return fields;
    }

    // The app and the server get separate folders, so a file found on the device side must have
    // been written there by the app's code. Being declared first, the folders are destroyed after
    // the members that use them.
    cloudtest::TemporaryDirectory device, serverData;
    std::shared_ptr<kit::RunLoopMainQueue> queue;
    std::unique_ptr<cloudtest::ServerProcess> server;
    std::shared_ptr<cloud::HttpCloud> client;
    std::string uid;
};

} // namespace

TEST_F(EnginesIntegrationTest, PromptBecomesAStoredPictureAndAnUpscaleReplacesIt) {
    auto generator = PhotoGenerator::make(client);
    auto recorder = std::make_shared<Recorder>();
    generator->delegate = recorder;
    generator->currentUserPrompt = "a lighthouse at dusk";
    generator->selectedRatio = RatioMeasure::first;
    generator->generate();
    ASSERT_TRUE(queue->runUntil([&] { return !recorder->outputs.empty(); }, 120));
    // A copy, because the list is cleared before the upscale while this result is still needed.
    const auto made = recorder->outputs.back();
    ASSERT_EQ(made.kind, PhotoGeneratorOutput::Kind::didGenerateImage) << made.error.value_or("");
    const auto item = *made.promptItem;
    auto jpeg = kit::Paths::documentsDirectory() / item.photoId / "PromptPhoto.jpg";
    EXPECT_GT(fs::file_size(jpeg), 1000u);
    // The history record may come later than the generator's output, so it is waited for and not
    // checked at once.
    ASSERT_TRUE(queue->runUntil([&] { return CreationHistory::shared().promptList.size() == 1; }, 10));
    EXPECT_EQ(CreationHistory::shared().promptList[0].photoId, item.photoId);
    FileManagerHelper files;
    // The media-store copy is made separately from the stored JPEG. Equal sizes show that the
    // whole file arrived.
    ASSERT_TRUE(queue->runUntil([&] { return files.fileExists(item.photoId, MediaKind::photo); }, 30));
    EXPECT_EQ(fs::file_size(*files.localFileURL(item.photoId, MediaKind::photo)), fs::file_size(jpeg));

    // Read now, because the upscale removes this file.
    const auto originalSize = fs::file_size(jpeg);
    // Without clearing, the next wait would end at once on the output of the first generation.
    recorder->outputs.clear();
    generator->scale = 2;
    generator->upscale(made.result->resultImage, item.photoId);
    ASSERT_TRUE(queue->runUntil([&] { return !recorder->outputs.empty(); }, 120));
    const auto upscaled = recorder->outputs.back();
    ASSERT_EQ(upscaled.kind, PhotoGeneratorOutput::Kind::didGenerateUpscale) << upscaled.error.value_or("");
    // A list of one entry was already true before the upscale, so the wait also needs the flag to
    // tell the new record from the old.
    ASSERT_TRUE(queue->runUntil(
        [&] {
            const auto& list = CreationHistory::shared().promptList;
            return list.size() == 1 && list[0].upscaled;
        },
        10));
    EXPECT_EQ(CreationHistory::shared().promptList[0].photoId, upscaled.promptItem->photoId);
    // The upscaled picture has its own id and folder, which is why the first folder can be removed
    // whole.
    auto bigger = kit::Paths::documentsDirectory() / upscaled.promptItem->photoId / "PromptPhoto.jpg";
    EXPECT_GT(fs::file_size(bigger), originalSize);
    EXPECT_FALSE(fs::exists(jpeg.parent_path())) << "the replaced picture's files go with it";
}

TEST_F(EnginesIntegrationTest, VideoRegistersFinishesDownloadsAndIsDeleted) {
    auto generator = VideoGenerator::make(client);
    // Points the finished-video notice at this test's own server, whose address differs from run
    // to run.
    VideoGenerator::setWebhookUrl(server->baseURL() + "/sendNotificationVideo");
    generator->setCurrentUserPrompt("0: a calm sea at dawn | 50: a storm over the sea");
    // Empty means no answer yet, which a plain bool could not tell apart from an answer of false.
    std::optional<bool> failed;
    generator->generateVideo([&](bool value) { failed = value; });
    ASSERT_TRUE(queue->runUntil([&] { return failed.has_value(); }, 60));
    ASSERT_FALSE(*failed);
    // The app learns of the finished video only by fetching again, as My Arts' refresh does. The
    // fetch that follows the request may run before the unawaited registration write lands.
    FileManagerHelper files;
    bool stillWaiting = true;
    // Fetches once a second by queueing a copy of itself. It refers to locals of this test, so
    // clearing `stillWaiting` is what ends the chain: a copy still queued then returns without
    // fetching.
    std::function<void()> poll = [&] {
        if (!stillWaiting) return;
        generator->fetchVideos();
        kit::MainQueue::main().asyncAfter(1.0, poll);
    };
    poll();
    // The first fetches may find nothing, so the list is watched until the registration shows up.
    ASSERT_TRUE(queue->runUntil([&] { return generator->userGeneratedVideos.size() == 1; }, 60));
    const std::string videoId = generator->userGeneratedVideos[0].videoId;
    // A separate document ties the video id to its owner, and it must name the signed-in user.
    EXPECT_EQ((*document("userVideoId/" + videoId))["userId"], cloud::Value(uid));

    // The result is kept in a variable so that polling is switched off before a failed assertion
    // can leave the test.
    bool arrived = queue->runUntil([&] { return files.fileExists(videoId, MediaKind::video); }, 300);
    stillWaiting = false;
    ASSERT_TRUE(arrived);
    EXPECT_EQ(generator->userGeneratedVideos[0].status, VideoStatus::finished);
    EXPECT_GT(fs::file_size(*files.localFileURL(videoId, MediaKind::video)), 1000u);

    // Capturing starts before the deletion, so its message cannot be missed.
    kit::LogCapture log;
    generator->deleteVideo(generator->userGeneratedVideos[0]);
    ASSERT_TRUE(queue->runUntil([&] { return log.contains("video delete successfully"); }, 30));
    // The document stays in place and is only marked, so it is read again until the mark appears.
    // Each check runs the queue itself, inside the outer wait.
    ASSERT_TRUE(queue->runUntil(
        [&] {
            auto fields = document("videoModels/" + uid + "/models/" + videoId);
            return fields && (*fields)["isDeleted"] == cloud::Value(1);
        },
        30));
    std::optional<bool> objectGone;
    // The object is taken as gone when its address can no longer be obtained, so here a failed
    // request is the expected result.
    client->downloadURL(uid + "/" + videoId, [&](cloud::Result<std::string> url) { objectGone = !url.ok(); });
    ASSERT_TRUE(queue->runUntil([&] { return objectGone.has_value(); }, 30));
    EXPECT_TRUE(*objectGone);
    // The marked document still exists, so an empty list after a new fetch shows that deleted
    // videos are left out.
    generator->fetchVideos();
    ASSERT_TRUE(queue->runUntil([&] { return generator->userGeneratedVideos.empty(); }, 30));
}
