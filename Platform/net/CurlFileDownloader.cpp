/*
 * Fetches an address into a uniquely named temporary file on a work queue, by HTTP or by copying a
 * local file inside the data folder. The completion then gets the path, or nothing on failure, and
 * the temporary file is removed afterwards.
 */
#include "Platform/net/CurlFileDownloader.h"

#include "Kit/Dispatch/WorkQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Platform/net/HttpFetch.h"
#include "Platform/net/LocalFileURL.h"

namespace fs = std::filesystem;

namespace platform {

CurlFileDownloader::CurlFileDownloader(unsigned threads)
    : queue_(std::make_unique<kit::WorkQueue>(threads)) {}

CurlFileDownloader::~CurlFileDownloader() = default;

void CurlFileDownloader::download(const std::string& url, Completion completion) {
    // Copied when the download is asked for, so the task does not touch this object and a later
    // change counts only for later downloads.
    const std::uint64_t limit = maximumBytes;
    queue_->async([url, completion = std::move(completion), limit] {
        fs::path folder = kit::Paths::cachesDirectory() / "Downloads";
        std::error_code error;
        fs::create_directories(folder, error);
        fs::path temporary = folder / ("download-" + kit::uuidString() + ".tmp");
        bool ok = false;
        if (url.rfind("file:", 0) == 0) {
            if (auto source = localPathInsideData(url)) {
                ok = fs::copy_file(*source, temporary, fs::copy_options::overwrite_existing, error) && !error;
                if (!ok) kit::log("Download failed: " + error.message());
            } else {
                kit::log("Download refused: a file outside the app's data: " + url);
            }
        } else {
            HttpFetchOptions options;
            options.maximumBytes = limit;
            auto result = httpFetchToFile(url, temporary, options);
            ok = result.ok;
            if (!ok) kit::log("Download failed: " + result.error);
        }
        // Runs on the worker thread, before the removal below: the receiver must move or copy the
        // file before it returns. After a move the removal finds nothing and does no harm.
        if (completion) completion(ok ? std::optional<fs::path>(temporary) : std::nullopt);
        fs::remove(temporary, error);
    });
}

} // namespace platform
