#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

// Downloads a remote file into a temporary file of its own choosing. The completion runs on the
// downloader's own thread (not the main queue) with the temporary file, or with none when the
// download failed; the receiver moves the file where it belongs before returning, after which
// the downloader removes whatever is left at that location.
class FileDownloader {
  public:
    using Completion = std::function<void(const std::optional<std::filesystem::path>& temporaryFile)>;

    virtual ~FileDownloader() = default;
    virtual void download(const std::string& url, Completion completion) = 0;

    static FileDownloader& shared();
    static void setShared(std::shared_ptr<FileDownloader> downloader);
};

} // namespace kit
