#pragma once

#include "Kit/Services/ImageLoader.h"

#include <filesystem>
#include <memory>

namespace kit {
class WorkQueue;
}

namespace platform {

// The image downloader and cache: http(s) with libcurl on worker threads, a disk cache in the
// device's caches folder keyed by address, safe decoding (format sniffed, size capped) and the
// picture turned upright; "file://" addresses inside the data folder read in place. Completions
// run on the main queue.
class CachedImageLoader : public kit::ImageLoader {
  public:
    // `cacheFolder` empty: "ImageCache" in the device's caches folder.
    explicit CachedImageLoader(std::filesystem::path cacheFolder = {}, unsigned threads = 2);
    ~CachedImageLoader() override;

    void loadImage(const std::string& url, Completion completion) override;

    // Where the bytes of an address are kept.
    [[nodiscard]] std::filesystem::path cacheFile(const std::string& url) const;

  private:
    std::filesystem::path folder_;
    std::unique_ptr<kit::WorkQueue> queue_;
};

} // namespace platform
