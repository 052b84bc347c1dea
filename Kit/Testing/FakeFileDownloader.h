#pragma once

#include "Kit/Services/FileDownloader.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

// Records downloads; the test finishes them with some content or with a failure. Completions run
// on the calling (test) thread, standing in for the downloader's own thread.
class FakeFileDownloader : public FileDownloader {
  public:
    void download(const std::string& url, Completion completion) override;

    [[nodiscard]] std::vector<std::string> requestedUrls() const;
    [[nodiscard]] std::size_t pendingCount() const;
    // Writes `content` to a temporary file and hands it to the oldest open download.
    void finish(const std::string& content);
    void failNext();

    static std::shared_ptr<FakeFileDownloader> install();

  private:
    Completion takeNext();

    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
    std::deque<Completion> pending_;
    int counter_ = 0;
};

} // namespace kit
