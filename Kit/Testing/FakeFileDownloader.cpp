/*
 * Queues the completions of requested downloads until a test ends them, oldest first, with a
 * temporary file or with none. The mutex covers the recorded lists, never a running completion.
 */
#include "Kit/Testing/FakeFileDownloader.h"

#include "Kit/Foundation/Identifiers.h"

#include <fstream>
#include <stdexcept>

namespace kit {

void FakeFileDownloader::download(const std::string& url, Completion completion) {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    pending_.push_back(std::move(completion));
}

std::vector<std::string> FakeFileDownloader::requestedUrls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

std::size_t FakeFileDownloader::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

FileDownloader::Completion FakeFileDownloader::takeNext() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) throw std::logic_error("no download to finish");
    // The completion leaves the queue here and runs after the lock is released, so it may itself
    // call download() without a deadlock.
    auto completion = std::move(pending_.front());
    pending_.pop_front();
    return completion;
}

void FakeFileDownloader::finish(const std::string& content) {
    auto completion = takeNext();
    auto file = std::filesystem::temp_directory_path() / ("fake-download-" + uuidString());
    {
        // The inner scope closes the stream, so the content is flushed before the completion reads
        // the file.
        std::ofstream out(file, std::ios::binary);
        out << content;
    }
    completion(file);
    std::error_code ignored;
    // The completion may already have moved the file away; the error code overload keeps that from
    // throwing. A receiver that wants the content must take it before returning.
    std::filesystem::remove(file, ignored);
}

void FakeFileDownloader::failNext() {
    takeNext()(std::nullopt);
}

std::shared_ptr<FakeFileDownloader> FakeFileDownloader::install() {
    auto fake = std::make_shared<FakeFileDownloader>();
    FileDownloader::setShared(fake);
    return fake;
}

} // namespace kit
