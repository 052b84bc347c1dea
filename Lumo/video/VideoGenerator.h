#pragma once

#include "Cloud/QuerySnapshot.h"
#include "Cloud/Result.h"
#include "Kit/Foundation/Subscription.h"
#include "Lumo/video/VideoGeneratedResult.h"
#include "Lumo/video/VideoGeneratorDelegate.h"
#include "Lumo/video/VideoPack.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cloud {
class Client;
class Value;
} // namespace cloud

namespace lumo {

// Hands the user's video prompt to the backend, registers the new video under the user and keeps
// the list of the user's videos, downloading finished ones into the local media store. The
// backend renders on its own time; finished videos are found by reading the documents again.
// Main queue only.
class VideoGenerator : public std::enable_shared_from_this<VideoGenerator> {
  public:
    static VideoGenerator& shared();

    // Posted on the main queue after `userGeneratedVideos` changed: a fetch rebuilt it, an entry
    // was removed through `removeUserVideo`, or a finished video has reached the media store.
    static constexpr const char* videosDidChangeNotification = "VideoGeneratorVideosDidChange";
    static std::shared_ptr<VideoGenerator> make(std::shared_ptr<cloud::Client> client);
    void setClient(std::shared_ptr<cloud::Client> client) { client_ = std::move(client); }

    std::weak_ptr<VideoGeneratorDelegate> delegate;
    // Newest first, without deleted videos. Screens remove entries when the user deletes one,
    // through `removeUserVideo` so that lists showing it hear of the change.
    std::vector<VideoPack> userGeneratedVideos;
    // Drops the first entry with that id and announces the change.
    void removeUserVideo(const std::string& videoId);

    [[nodiscard]] const std::string& currentUserPrompt() const { return currentUserPrompt_; }
    // Every assignment is passed on to the delegate.
    void setCurrentUserPrompt(const std::string& prompt);

    // failed: false when the backend took the request and the registration was issued.
    void generateVideo(std::function<void(bool failed)> completion);
    void registerVideo(const std::string& videoId);
    // Rebuilds the list from the backend. `completion` runs on the main queue once the query has
    // answered (whatever the answer), or at once when nobody is signed in.
    void fetchVideos(std::function<void()> completion = {});
    // Follows the user's video documents: the list is rebuilt on every change (a video finished,
    // one registered) until the subscription ends. Empty while nobody is signed in.
    [[nodiscard]] kit::Subscription followVideos();
    void downloadFinishedVideos();
    void deleteVideo(const VideoPack& pack);

    // The address the backend calls when a video is ready: the preference "videoWebhookUrl",
    // else the built-in default. The program points it at its backend's "/sendNotificationVideo".
    [[nodiscard]] static std::string webhookUrl();
    static void setWebhookUrl(const std::string& url);
    static constexpr const char* defaultWebhookUrl = "https://127.0.0.1/sendNotificationVideo";

    // Whether a stored address is one a player or a download can use (a scheme, "://", no blanks).
    [[nodiscard]] static bool parsesAsURL(const std::string& text);

    // The reply as a record; none when either key is missing or not a text.
    [[nodiscard]] static std::optional<VideoGeneratedResult> decodeReply(const cloud::Value& data);

  private:
    VideoGenerator() = default;
    [[nodiscard]] std::optional<std::string> uid() const;
    // Rebuilds `userGeneratedVideos` from an answer of the video query and fetches finished ones.
    void applyVideos(const cloud::Result<cloud::QuerySnapshot>& snapshot);

    std::shared_ptr<cloud::Client> client_;
    std::string currentUserPrompt_;
};

} // namespace lumo
