/*
 * Sends the stored prompt to the backend, files the returned video id under the signed-in user and
 * mirrors that user's video documents in `userGeneratedVideos`. A request runs from generateVideo
 * through decodeReply and the id checks to registerVideo and fetchVideos. One-off fetches and the
 * live listener both end in applyVideos, which rebuilds the list, posts the change and starts
 * downloads of finished videos. A client has to be set before any of this can reach the backend.
 */
#include "Lumo/video/VideoGenerator.h"

#include "Cloud/Client.h"
#include "Cloud/Json.h"
#include "Cloud/Path.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Lumo/FileManagerHelper.h"

#include <algorithm>
#include <chrono>

namespace lumo {

namespace {

constexpr const char* kWebhookKey = "videoWebhookUrl";

} // namespace

// Good enough to tell an address from garbage: a scheme, "://" and something after it.
bool VideoGenerator::parsesAsURL(const std::string& text) {
    auto colon = text.find("://");
    if (colon == std::string::npos || colon == 0 || colon + 3 >= text.size()) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
}

// The instance is held by a shared_ptr because weak_from_this yields an empty pointer for an
// object that no shared_ptr owns, and replies would then be dropped.
VideoGenerator& VideoGenerator::shared() {
    static std::shared_ptr<VideoGenerator> instance(new VideoGenerator());
    return *instance;
}

std::shared_ptr<VideoGenerator> VideoGenerator::make(std::shared_ptr<cloud::Client> client) {
    std::shared_ptr<VideoGenerator> generator(new VideoGenerator());
    generator->setClient(std::move(client));
    return generator;
}

// A returned uid implies a non-null client_, so callers that got one use client_ without checking
// it again.
std::optional<std::string> VideoGenerator::uid() const {
    if (!client_) return std::nullopt;
    auto user = client_->currentUser();
    if (!user || user->uid.empty()) return std::nullopt;
    return user->uid;
}

void VideoGenerator::setCurrentUserPrompt(const std::string& prompt) {
    currentUserPrompt_ = prompt;
    if (auto listener = delegate.lock()) listener->promptDidChange(currentUserPrompt_);
}

std::string VideoGenerator::webhookUrl() {
    auto stored = kit::UserDefaults::standard().stringForKey(kWebhookKey);
    return stored && !stored->empty() ? *stored : std::string(defaultWebhookUrl);
}

void VideoGenerator::setWebhookUrl(const std::string& url) {
    kit::UserDefaults::standard().setObject(kit::DefaultsValue(url), kWebhookKey);
}

std::optional<VideoGeneratedResult> VideoGenerator::decodeReply(const cloud::Value& data) {
    if (!data.isMap()) return std::nullopt;
    // Through JSON text, as a JSON decoder would see the reply.
    auto parsed = cloud::json::parseValue(cloud::json::dump(data));
    if (!parsed) return std::nullopt;
    const auto& videoId = (*parsed)["videoId"];
    const auto& result = (*parsed)["result"];
    if (!videoId.isString() || !result.isString()) return std::nullopt;
    return VideoGeneratedResult{videoId.asString(), result.asString()};
}

// completion gets true for a missing client, an error reply, an undecodable reply or a refused id.
// With no client it runs before this method returns.
void VideoGenerator::generateVideo(std::function<void(bool failed)> completion) {
    auto finish = [completion](bool failed) {
        if (completion) completion(failed);
    };
    if (!client_) {
        kit::log("No backend is configured");
        finish(true);
        return;
    }
    cloud::Value::Map data{{"animationPrompts", currentUserPrompt_}, {"webhookUrl", webhookUrl()}};
    client_->call("videoGenerator", data,
                  [weak = weak_from_this(), finish](cloud::Result<cloud::Value> reply) {
                      auto self = weak.lock();
                      if (!self) return;
                      if (!reply) {
                          kit::log(reply.error().description());
                          finish(true);
                          return;
                      }
                      auto decoded = decodeReply(*reply);
                      if (!decoded) {
                          finish(true);
                          return;
                      }
                      // The id becomes a document name and a file name: one path segment, nothing more.
                      if (!cloud::Path::isValidSegment(decoded->videoId) ||
                          !FileManagerHelper::isSafeIdentifier(decoded->videoId)) {
                          kit::log("Refusing a video id that is not a plain name: " + decoded->videoId);
                          finish(true);
                          return;
                      }
                      // Registration comes first so that the query is issued after the new
                      // document's write. Success is reported without waiting for the query's
                      // answer.
                      self->registerVideo(decoded->videoId);
                      self->fetchVideos();
                      finish(false);
                  });
}

// Writes two documents: one leads from the video id to its user, the other sits in the user's own
// collection, which videosQuery reads. The id goes straight into both paths, so it must have
// passed the segment check already.
void VideoGenerator::registerVideo(const std::string& videoId) {
    auto user = uid();
    if (!user) return;
    kit::log("videoId: " + videoId);
    client_->setDocument("userVideoId/" + videoId, {{"userId", *user}});
    // Status 1 reads back as training, since applyVideos takes only 3 as finished; isDeleted 0
    // keeps the entry in the list.
    client_->mergeDocument("videoModels/" + *user + "/models/" + videoId,
                           {{"status", 1},
                            {"videoId", videoId},
                            {"prompt", currentUserPrompt_},
                            {"modelDate", kit::documentDateString(std::chrono::system_clock::now())},
                            {"isDeleted", 0}});
}

namespace {
// modelDate is text with the year first and fixed-width fields, so descending text order is also
// newest first.
cloud::Query videosQuery(const std::string& uid) {
    return cloud::Query("videoModels/" + uid + "/models").orderBy("modelDate", true);
}
} // namespace

void VideoGenerator::fetchVideos(std::function<void()> completion) {
    auto user = uid();
    if (!user) {
        if (completion) completion();
        return;
    }
    client_->getQuery(videosQuery(*user), [weak = weak_from_this(), completion = std::move(completion)](
                                              cloud::Result<cloud::QuerySnapshot> snapshot) {
        if (auto self = weak.lock()) self->applyVideos(snapshot);
        if (completion) completion();
    });
}

kit::Subscription VideoGenerator::followVideos() {
    auto user = uid();
    if (!user) return {};
    auto registration = client_->addQueryListener(
        videosQuery(*user), [weak = weak_from_this()](cloud::Result<cloud::QuerySnapshot> snapshot) {
            if (auto self = weak.lock()) self->applyVideos(snapshot);
        });
    // The subscription captures the registration, so ending it removes the backend listener;
    // mutable lets remove() act on the captured copy.
    return kit::Subscription([registration]() mutable { registration.remove(); });
}

void VideoGenerator::applyVideos(const cloud::Result<cloud::QuerySnapshot>& snapshot) {
    // A failed answer leaves the previous list in place and posts nothing.
    if (!snapshot) {
        kit::log("Error when fetching avatars: " + snapshot.error().description());
        return;
    }
    userGeneratedVideos.clear();
    for (const auto& document : snapshot->documents) {
        VideoPack pack;
        pack.videoId = document.id();
        pack.prompt = document.string("prompt");
        pack.date = document.string("modelDate");
        pack.videoUrl = document.string("videoUrl");
        const auto& status = document.field("status");
        pack.status =
            status.isInteger() && status.asInteger() == 3 ? VideoStatus::finished : VideoStatus::training;
        const auto& deleted = document.field("isDeleted");
        if (deleted.isInteger()) pack.isDeleted = deleted.asInteger();
        // A document without an integer isDeleted counts as not deleted; the 1 that deleteVideo
        // writes keeps it out of the list.
        if (!pack.isDeleted || *pack.isDeleted == 0) userGeneratedVideos.push_back(std::move(pack));
    }
    kit::NotificationCenter::defaultCenter().post(videosDidChangeNotification);
    downloadFinishedVideos();
}

// Changes only the list in memory: unless the document is marked deleted as well, the next rebuild
// brings the entry back.
void VideoGenerator::removeUserVideo(const std::string& videoId) {
    auto found = std::find_if(userGeneratedVideos.begin(), userGeneratedVideos.end(),
                              [&](const VideoPack& pack) { return pack.videoId == videoId; });
    if (found == userGeneratedVideos.end()) return;
    userGeneratedVideos.erase(found);
    kit::NotificationCenter::defaultCenter().post(videosDidChangeNotification);
}

void VideoGenerator::downloadFinishedVideos() {
    FileManagerHelper files;
    for (const auto& pack : userGeneratedVideos) {
        if (pack.status != VideoStatus::finished || pack.videoUrl.empty() || !parsesAsURL(pack.videoUrl))
            continue;
        // Every successful rebuild comes through here, so without this check each stored video
        // would be downloaded again.
        if (files.fileExists(pack.videoId, MediaKind::video)) continue;
        // Rows that stream the video switch to the stored file once it is there.
        files.downloadFile(pack.videoUrl, pack.videoId, MediaKind::video,
                           [](bool stored, const std::optional<std::string>&) {
                               if (!stored) return;
                               // Going through the queue keeps the post on the main queue and
                               // keeps observers from running inside the loop above, where a
                               // change to the list would invalidate the iteration.
                               kit::MainQueue::main().async([] {
                                   kit::NotificationCenter::defaultCenter().post(videosDidChangeNotification);
                               });
                           });
    }
}

// The document stays, marked with the flag applyVideos filters on; the stored object is removed
// separately, and a failure there is only logged. The list in memory is not touched.
void VideoGenerator::deleteVideo(const VideoPack& pack) {
    auto user = uid();
    if (!user) return;
    // The copied shared_ptr keeps the client alive until the queued update has run, even if the
    // generator goes or is given another client.
    auto client = client_;
    const std::string documentPath = "videoModels/" + *user + "/models/" + pack.videoId;
    kit::MainQueue::main().async([client, documentPath] {
        client->updateDocument(documentPath, {{"isDeleted", 1}});
    });
    client_->deleteObject(*user + "/" + pack.videoId, [](std::optional<cloud::Error> error) {
        kit::log(error ? "video delete error" : "video delete successfully");
    });
}

} // namespace lumo
