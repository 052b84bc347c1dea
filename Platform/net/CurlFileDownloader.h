#pragma once

#include "Kit/Services/FileDownloader.h"

#include <filesystem>
#include <memory>

namespace kit {
class WorkQueue;
}

namespace platform {

// Downloads over http(s) with libcurl on worker threads into a temporary file under the caches
// folder, hands it over and removes what is left. A file URL is copied the same way, but only
// from inside the device's data folder (the app keeps copies of its own pictures this way; a
// backend-given address must not read other files of the device).
class CurlFileDownloader : public kit::FileDownloader,
                           public std::enable_shared_from_this<CurlFileDownloader> {
  public:
    explicit CurlFileDownloader(unsigned threads = 2);
    ~CurlFileDownloader() override;

    void download(const std::string& url, Completion completion) override;

    // Bigger bodies fail the download.
    std::uint64_t maximumBytes = 1ull << 30;

  private:
    std::unique_ptr<kit::WorkQueue> queue_;
};

} // namespace platform
