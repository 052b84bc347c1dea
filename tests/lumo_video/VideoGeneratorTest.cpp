/*
 * Drives the video generator against an in-memory cloud and a queue that the test runs by hand. A
 * test plants documents or queues a reply, calls the generator, drains the queue with run() and
 * then looks at the documents, the list, the log or the notifications. Cloud answers arrive
 * through that queue, so a check made before run() still sees the old state. Downloads started by
 * a fetch are a second stage, ended separately through the fake downloader.
 */
#include "Lumo/video/VideoGenerator.h"

#include "Cloud/MemoryCloud.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Testing/FakeFileDownloader.h"
#include "Kit/Testing/TestDevice.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumo;

namespace {

struct PromptDelegate : VideoGeneratorDelegate {
    std::vector<std::optional<std::string>> prompts;
    void promptDidChange(const std::optional<std::string>& prompt) override { prompts.push_back(prompt); }
};

class VideoGeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { cloud->setCurrentUid("u1"); }
    void TearDown() override { kit::FileDownloader::setShared(nullptr); }
    void run() { device.queue->runUntilIdle(); }

    // The completion receives true for failure, the reverse of a download's ok flag. One entry is
    // kept per call, so comparing with a one-element vector also proves that the completion ran
    // exactly once. The queue is drained before returning because the callback refers to the local
    // vector.
    std::vector<bool> generate(cloud::Result<cloud::Value> reply) {
        std::vector<bool> outcomes;
        cloud->queueReply("videoGenerator", std::move(reply));
        generator->generateVideo([&outcomes](bool failed) { outcomes.push_back(failed); });
        run();
        return outcomes;
    }
    std::vector<std::string> listedIds() const {
        std::vector<std::string> ids;
        for (const auto& pack : generator->userGeneratedVideos)
            ids.push_back(pack.videoId);
        return ids;
    }

    TestDevice device;
    std::shared_ptr<cloud::MemoryCloud> cloud = std::make_shared<cloud::MemoryCloud>();
    std::shared_ptr<VideoGenerator> generator = VideoGenerator::make(cloud);
    std::shared_ptr<kit::FakeFileDownloader> downloader = kit::FakeFileDownloader::install();
};

cloud::Value::Map videoReply(const char* id) {
    return {{"videoId", id}, {"result", "queued"}};
}

} // namespace

TEST_F(VideoGeneratorTest, AcceptedRequestRegistersTheVideoAndFetches) {
    generator->setCurrentUserPrompt("0: a river | 50: the sea");
    VideoGenerator::setWebhookUrl("http://127.0.0.1:4321/sendNotificationVideo");
    kit::LogCapture log;
    EXPECT_EQ(generate(cloud::Value(videoReply("vid-9"))), std::vector<bool>{false});

    auto call = cloud->callsNamed("videoGenerator").at(0).data;
    // The size check shows that nothing beyond the prompts and the webhook address is sent.
    EXPECT_EQ(call.asMap().size(), 2u);
    EXPECT_EQ(call["animationPrompts"], cloud::Value("0: a river | 50: the sea"));
    EXPECT_EQ(call["webhookUrl"], cloud::Value("http://127.0.0.1:4321/sendNotificationVideo"));
    EXPECT_TRUE(log.contains("videoId: vid-9"));

    // Two documents are registered: this one leads from the video id to its owner, the other holds
    // the video in the owner's own collection.
    EXPECT_EQ(cloud->document("userVideoId/vid-9"), (cloud::Fields{{"userId", "u1"}}));
    auto video = *cloud->document("videoModels/u1/models/vid-9");
    EXPECT_EQ(video["status"], cloud::Value(1));
    EXPECT_EQ(video["videoId"], cloud::Value("vid-9"));
    EXPECT_EQ(video["prompt"], cloud::Value("0: a river | 50: the sea"));
    EXPECT_EQ(video["isDeleted"], cloud::Value(0));
    EXPECT_TRUE(kit::parseDocumentDate(video["modelDate"].asString()));
    // The follow-up fetch lists the new video as still rendering.
    ASSERT_EQ(listedIds(), std::vector<std::string>{"vid-9"});
    EXPECT_EQ(generator->userGeneratedVideos[0].status, VideoStatus::training);
}

TEST_F(VideoGeneratorTest, RejectedRepliesFailAndRegisterNothing) {
    EXPECT_EQ(VideoGenerator::webhookUrl(), VideoGenerator::defaultWebhookUrl);
    // Each reply breaks one rule. The last has both keys and a text id, yet its slashes would turn
    // one document name into a path leading out of u1's collection.
    const std::pair<const char*, cloud::Result<cloud::Value>> cases[] = {
        {"callable error", cloud::Error::unavailable("offline")},
        {"no result key", cloud::Value(cloud::Value::Map{{"videoId", "v"}})},
        {"id not a text", cloud::Value(cloud::Value::Map{{"videoId", 5}, {"result", "ok"}})},
        {"not a map", cloud::Value(cloud::Value::List{})},
        {"id that is a path", cloud::Value(videoReply("a/../../userModels/u2"))},
    };
    for (const auto& [name, reply] : cases)
        EXPECT_EQ(generate(reply), std::vector<bool>{true}) << name;
    EXPECT_TRUE(cloud->documents().empty());
}

TEST_F(VideoGeneratorTest, FetchListsLiveVideosNewestFirstAndReadsStatusStrictly) {
    // Stored out of date order: newest first gives d, c, b, a, e, and d drops out because
    // isDeleted is 1. A zero, as in b, or no isDeleted at all, as in c, keeps a video listed.
    cloud->putDocument("videoModels/u1/models/a",
                       {{"modelDate", "2024-03-05 14:07:09 +0000"}, {"status", 2}, {"prompt", "A"}});
    cloud->putDocument("videoModels/u1/models/b",
                       {{"modelDate", "2024-03-06 09:00:00 +0000"}, {"status", 3}, {"isDeleted", 0}});
    cloud->putDocument("videoModels/u1/models/c",
                       {{"modelDate", "2024-03-07 09:00:00 +0000"}, {"status", "3"}});
    cloud->putDocument("videoModels/u1/models/d",
                       {{"modelDate", "2024-03-08 09:00:00 +0000"}, {"isDeleted", 1}, {"status", 3}});
    cloud->putDocument("videoModels/u1/models/e", {{"modelDate", "2024-03-04 09:00:00 +0000"}});
    generator->fetchVideos();
    run();
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"c", "b", "a", "e"}));
    // A reference, not a copy, so the size check after the failed query looks at the current list
    // and shows that the old four entries were kept.
    const auto& list = generator->userGeneratedVideos;
    EXPECT_EQ(list[0].status, VideoStatus::training); // the digit as text is not finished
    EXPECT_EQ(list[1].status, VideoStatus::finished);
    EXPECT_EQ(list[1].isDeleted, 0);
    EXPECT_EQ(list[2].prompt, "A");
    EXPECT_EQ(list[2].date, "2024-03-05 14:07:09 +0000");
    // isDeleted is optional: this asks for no value at all, whereas b above holds a real zero,
    // which would fail here.
    EXPECT_FALSE(list[3].isDeleted);
    EXPECT_EQ(list[3].status, VideoStatus::training);
    // Finished, but with no address: nothing to download.
    EXPECT_EQ(downloader->pendingCount(), 0u);

    kit::LogCapture log;
    cloud->fail("getQuery", cloud::Error::unavailable("offline"));
    generator->fetchVideos();
    run();
    EXPECT_TRUE(log.contains("Error when fetching avatars: unavailable: offline"));
    EXPECT_EQ(list.size(), 4u);
}

TEST_F(VideoGeneratorTest, FinishedVideosDownloadOnceIntoTheMediaStore) {
    cloud->putDocument(
        "videoModels/u1/models/v1",
        {{"modelDate", "2024-01-01 00:00:00 +0000"}, {"status", 3}, {"videoUrl", "https://cdn.test/v1.mp4"}});
    // Finished too, but its address is not a URL, so the one for v1 is the single request.
    cloud->putDocument(
        "videoModels/u1/models/v2",
        {{"modelDate", "2024-01-02 00:00:00 +0000"}, {"status", 3}, {"videoUrl", "not a url"}});
    generator->fetchVideos();
    run();
    EXPECT_EQ(downloader->requestedUrls(), std::vector<std::string>{"https://cdn.test/v1.mp4"});
    downloader->finish("mp4");
    EXPECT_TRUE(std::filesystem::exists(kit::Paths::documentsDirectory() / "userVideos" / "v1.mp4"));

    generator->fetchVideos();
    run();
    EXPECT_EQ(downloader->requestedUrls().size(), 1u); // present now: skipped
}

TEST_F(VideoGeneratorTest, DeleteMarksTheDocumentAndRemovesTheObject) {
    cloud->putDocument("videoModels/u1/models/v1", {{"status", 3}, {"isDeleted", 0}});
    cloud->putObject("u1/v1", {{1, 2, 3}, "video/mp4"});
    VideoPack pack;
    pack.videoId = "v1"; // not in userGeneratedVideos: still deleted
    kit::LogCapture log;
    generator->deleteVideo(pack);
    run();
    // The document stays and is merely marked, which the fetch then filters on; the stored object,
    // named user id slash video id, is really removed.
    EXPECT_EQ((*cloud->document("videoModels/u1/models/v1"))["isDeleted"], cloud::Value(1));
    EXPECT_FALSE(cloud->objects().count("u1/v1"));
    EXPECT_TRUE(log.contains("video delete successfully"));

    cloud->fail("deleteObject", cloud::Error::notFound("gone"));
    generator->deleteVideo(pack);
    run();
    EXPECT_TRUE(log.contains("video delete error"));
}

TEST_F(VideoGeneratorTest, WithoutAUserOnlyTheCallableIsSent) {
    cloud->setCurrentUser(std::nullopt);
    // False means accepted: the callable is sent without a user, but with no uid there is no
    // collection to register the video in, so no document appears.
    EXPECT_EQ(generate(cloud::Value(videoReply("v"))), std::vector<bool>{false});
    generator->fetchVideos();
    generator->deleteVideo(VideoPack{"v", "", "", "", VideoStatus::training, std::nullopt});
    run();
    EXPECT_TRUE(cloud->documents().empty());
    EXPECT_EQ(cloud->callsNamed("videoGenerator").size(), 1u);
}

TEST_F(VideoGeneratorTest, PromptAssignmentsReachTheDelegateAndPacksCompareById) {
    auto delegate = std::make_shared<PromptDelegate>();
    generator->delegate = delegate;
    generator->setCurrentUserPrompt("waves ");
    generator->setCurrentUserPrompt("");
    // Assignments are passed on as given: the trailing blank stays, and the empty text arrives as
    // a text and not as no value.
    EXPECT_EQ(delegate->prompts, (std::vector<std::optional<std::string>>{"waves ", ""}));

    // The second pack differs from the first in every field but the id, and still counts as equal.
    VideoPack a{"same", "one", "", "", VideoStatus::training, std::nullopt};
    VideoPack b{"same", "two", "x", "y", VideoStatus::finished, 1};
    EXPECT_EQ(a, b);
    b.videoId = "other";
    EXPECT_NE(a, b);
}

TEST_F(VideoGeneratorTest, FetchAnswersItsCallerAndAnnouncesEveryChangeOfTheList) {
    int announcements = 0;
    auto observer = kit::NotificationCenter::defaultCenter().observe(
        VideoGenerator::videosDidChangeNotification, [&](const kit::Notification&) { ++announcements; });
    cloud->putDocument(
        "videoModels/u1/models/v1",
        {{"modelDate", "2024-01-01 00:00:00 +0000"}, {"status", 3}, {"videoUrl", "https://cdn.test/v1.mp4"}});
    cloud->putDocument("videoModels/u1/models/v2",
                       {{"modelDate", "2024-01-02 00:00:00 +0000"}, {"status", 1}});

    // The completion comes with the answer, not before: the list is rebuilt by then.
    int answers = 0;
    generator->fetchVideos([&] {
        ++answers;
        EXPECT_EQ(listedIds(), (std::vector<std::string>{"v2", "v1"}));
    });
    EXPECT_EQ(answers, 0);
    run();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(announcements, 1);

    // The finished video reaching the store is a change too (rows stop streaming it).
    downloader->finish("mp4");
    run();
    EXPECT_EQ(announcements, 2);

    // No run() here: the removal and its announcement have happened by the time the call returns,
    // and an unknown id announces nothing.
    generator->removeUserVideo("v2");
    EXPECT_EQ(listedIds(), std::vector<std::string>{"v1"});
    EXPECT_EQ(announcements, 3);
    generator->removeUserVideo("nobody");
    EXPECT_EQ(announcements, 3);

    // A failed query and a missing user still answer, and change nothing.
    cloud->fail("getQuery", cloud::Error::unavailable("offline"));
    generator->fetchVideos([&] { ++answers; });
    run();
    cloud->setCurrentUser(std::nullopt);
    // Without a user the answer comes during the call itself, since the queue is not run again
    // before the count reaches three: one for the first fetch, one for the failed query, one for
    // this.
    generator->fetchVideos([&] { ++answers; });
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(announcements, 3);
}
