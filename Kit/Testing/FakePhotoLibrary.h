/*
 * Serves pictures and preview files from maps a test fills, and records requests and saves for it
 * to inspect. Picture requests may come from several threads, so their log is locked. Saves are
 * answered later on the main queue, while an authorization request is answered inside the call.
 */
#pragma once

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Services/PhotoLibrary.h"

#include <functional>
#include <map>
#include <mutex>

namespace kit {

// A photo library held in memory. An asset added without a picture exists but fails to load.
class FakePhotoLibrary : public PhotoLibrary {
  public:
    void add(const std::string& identifier, std::optional<Image> image) {
        // Only a new identifier joins the order; adding a known one replaces its picture and keeps
        // its place.
        if (!assets_.count(identifier)) order_.push_back(identifier);
        assets_[identifier] = std::move(image);
    }

    std::vector<std::string> allAssetIdentifiers() override { return order_; }
    std::vector<std::string> fetchAssets(const std::vector<std::string>& localIdentifiers) override {
        std::vector<std::string> found;
        // Follows the order asked for, not the library's, and an identifier given twice is
        // returned twice.
        for (const auto& identifier : localIdentifiers)
            if (assets_.count(identifier)) found.push_back(identifier);
        return found;
    }
    std::optional<Image> requestImage(const std::string& localIdentifier,
                                      const PhotoLibraryRequestOptions& options) override {
        {
            // Photos load from several threads at once.
            std::lock_guard lock(requestsMutex_);
            requests.push_back({localIdentifier, options});
        }
        // Called after the lock is released, so a hook may block one load while others go on, or
        // request another picture itself.
        if (onRequest) onRequest(localIdentifier);
        // The map is read without the lock, so assets should be added before loads start on other
        // threads.
        auto it = assets_.find(localIdentifier);
        if (it == assets_.end()) return std::nullopt;
        // None for an asset added without a picture. The options are only recorded, so the picture
        // comes back at full size even when maximumLongSide is set.
        return it->second;
    }
    // Runs inside every picture request, on the requesting thread.
    std::function<void(const std::string&)> onRequest;

    // Preview files the test names; none for the others (the picker then reduces the picture).
    std::optional<std::string> previewFile(const std::string& localIdentifier) override {
        auto it = previews.find(localIdentifier);
        if (it == previews.end()) return std::nullopt;
        return it->second;
    }
    // Maps an asset identifier to its preview file; an entry does not need a matching asset.
    std::map<std::string, std::string> previews;

    void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> answer) override {
        ++authorizationRequests;
        answer(authorization);
    }
    // Saves are recorded and answered on the main queue with `saveSucceeds`.
    void saveImage(const Image& image, PhotoLibrarySaveCompletion completion) override {
        savedImages.push_back(image);
        answerSave(std::move(completion));
    }
    void saveVideo(const std::string& file, PhotoLibrarySaveCompletion completion) override {
        savedVideos.push_back(file);
        answerSave(std::move(completion));
    }
    void saveImageFile(const std::string& file, PhotoLibrarySaveCompletion completion) override {
        savedImageFiles.push_back(file);
        answerSave(std::move(completion));
    }

    PhotoAuthorizationStatus authorization = PhotoAuthorizationStatus::authorized;
    int authorizationRequests = 0;
    bool saveSucceeds = true;
    std::vector<Image> savedImages;
    std::vector<std::string> savedVideos;
    std::vector<std::string> savedImageFiles;

    struct Request {
        std::string identifier;
        PhotoLibraryRequestOptions options;
    };
    // Appended under the lock but open to tests directly, so read it once the loads have finished.
    std::vector<Request> requests;

  private:
    void answerSave(PhotoLibrarySaveCompletion completion) {
        // Copied now, so changing saveSucceeds later does not alter an answer already queued. The
        // closure does not capture the library either, so it can run after the library is gone.
        bool ok = saveSucceeds;
        MainQueue::main().async([ok, completion = std::move(completion)] {
            if (completion) completion(ok, ok ? "" : "The disk is full");
        });
    }

    // Keeps the order of adding, which the map below loses because it sorts by identifier.
    std::vector<std::string> order_;
    std::map<std::string, std::optional<Image>> assets_;
    std::mutex requestsMutex_;
};

} // namespace kit
