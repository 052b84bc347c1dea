// The process-wide slots of the media ports. A program installs the real implementations at
// start; until then a port answers with failures, so nothing crashes before setup.
#include "Kit/Services/FileDownloader.h"
#include "Kit/Services/ImageLoader.h"
#include "Kit/Services/JpegWriter.h"

#include "Kit/Dispatch/MainQueue.h"

#include <mutex>

namespace kit {

namespace {

// One lock guards all three slots; it is held only while a slot is read or replaced, not while the
// port behind it works.
std::mutex slotsMutex;

class NoImageLoader : public ImageLoader {
  public:
    void loadImage(const std::string&, Completion completion) override {
        // The failure is queued instead of delivered inside the call, so the completion runs on
        // the main queue.
        MainQueue::main().async([completion] { completion(nullptr, "no image loader installed"); });
    }
};

class NoFileDownloader : public FileDownloader {
  public:
    // Runs the completion directly on the calling thread, before download() returns.
    void download(const std::string&, Completion completion) override { completion(std::nullopt); }
};

class NoJpegWriter : public JpegWriter {
  public:
    bool writeJPEG(const Bitmap&, const std::filesystem::path&, std::string& error) override {
        error = "no JPEG writer installed";
        return false;
    }
};

// Each pair of types gets its own static slot, filled with the fallback on first use. Naming
// another fallback for the same port would reach a different slot, so shared() and setShared()
// must use the same pair.
template <class Port, class Fallback> std::shared_ptr<Port>& slot() {
    static std::shared_ptr<Port> value = std::make_shared<Fallback>();
    return value;
}

} // namespace

ImageLoader& ImageLoader::shared() {
    std::lock_guard lock(slotsMutex);
    return *slot<ImageLoader, NoImageLoader>();
}
void ImageLoader::setShared(std::shared_ptr<ImageLoader> loader) {
    std::lock_guard lock(slotsMutex);
    // Null puts the fallback back, so the slot is never empty and shared() can dereference it
    // without a check.
    slot<ImageLoader, NoImageLoader>() = loader ? std::move(loader) : std::make_shared<NoImageLoader>();
}

FileDownloader& FileDownloader::shared() {
    std::lock_guard lock(slotsMutex);
    return *slot<FileDownloader, NoFileDownloader>();
}
void FileDownloader::setShared(std::shared_ptr<FileDownloader> downloader) {
    std::lock_guard lock(slotsMutex);
    slot<FileDownloader, NoFileDownloader>() =
        downloader ? std::move(downloader) : std::make_shared<NoFileDownloader>();
}

JpegWriter& JpegWriter::shared() {
    std::lock_guard lock(slotsMutex);
    return *slot<JpegWriter, NoJpegWriter>();
}
void JpegWriter::setShared(std::shared_ptr<JpegWriter> writer) {
    std::lock_guard lock(slotsMutex);
    slot<JpegWriter, NoJpegWriter>() = writer ? std::move(writer) : std::make_shared<NoJpegWriter>();
}

} // namespace kit
