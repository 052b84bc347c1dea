/*
 * Keeps one media file per identifier in a folder per kind and fetches the missing ones.
 * downloadFile enters the destination in a map shared by the whole process and starts the
 * transfer, whose callback takes the entry out, moves the temporary file into place and then calls
 * everyone who joined. Deletions and downloads meet in that map: a deletion marks the entry before
 * it removes the file, and the callback reads the mark under the same lock. Lookups go by the
 * folder's listing.
 */
#include "Lumo/FileManagerHelper.h"

#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/URLCoding.h"
#include "Kit/Services/FileDownloader.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace lumo {

namespace {

[[noreturn]] void fatalError(const char* message, int line) {
    std::string text =
        std::string("Fatal error: Lumo/FileManagerHelper.cpp:") + std::to_string(line) + ": " + message;
    kit::log(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

fs::path mediaFolder(MediaKind kind) {
    return FileManagerHelper::documentsFolder() / folderName(kind);
}

// The folder's entries, or none (with the error logged) when it cannot be listed.
std::optional<std::vector<fs::path>> listFolder(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    // An error midway discards the entries read so far, so a caller gets the whole listing or
    // none.
    if (error) {
        kit::log(error.message());
        return std::nullopt;
    }
    return entries;
}

std::optional<fs::path> findIn(const std::vector<fs::path>& entries, const std::string& fileName) {
    for (const auto& entry : entries)
        if (entry.filename().string() == fileName) return entry;
    return std::nullopt;
}

// Moves without replacing: a file already at the destination makes the move fail, so a second
// download of the same identifier never clobbers the first.
std::optional<std::string> moveItem(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // On POSIX systems a rename silently replaces an existing file, so this check has to come
    // first. The caller holds the in-flight lock, which keeps other downloads out between the
    // check and the move.
    if (fs::exists(to, error))
        return "\"" + to.filename().string() +
               "\" couldn’t be moved because an item with the same name already exists.";
    fs::rename(from, to, error);
    // A rename cannot cross file systems, so the file is copied and the source removed. Once the
    // copy is in place the move counts as done, which is why an error from removing the source is
    // cleared.
    if (error == std::errc::cross_device_link) {
        error.clear();
        fs::copy_file(from, to, fs::copy_options::none, error);
        if (!error) fs::remove(from, error), error.clear();
    }
    if (error) return error.message();
    return std::nullopt;
}

// Downloads on their way, by destination. Completions come on the downloader's thread while a
// deletion comes on the main queue, hence the lock; it is also held while a finished download is
// moved into place, so a deletion either sees the file or stops it from arriving.
struct InFlight {
    bool cancelled = false;
    std::vector<FileManagerHelper::DownloadCompletion> completions;
};
std::mutex inFlightMutex;
std::map<fs::path, InFlight>& inFlight() {
    // Allocated once and never freed, so a completion that arrives while the process is exiting
    // still finds the map.
    static auto* downloads = new std::map<fs::path, InFlight>();
    return *downloads;
}

// The download to `destination`, if one runs, will not store its file.
void cancelDownloadTo(const fs::path& destination) {
    std::lock_guard lock(inFlightMutex);
    auto found = inFlight().find(destination);
    // This only sets a mark. The transfer runs on, and its callback finds the mark and skips the
    // move.
    if (found != inFlight().end()) found->second.cancelled = true;
}

} // namespace

fs::path FileManagerHelper::documentsFolder() {
    fs::path documents = kit::Paths::documentsDirectory();
    if (documents.empty()) fatalError("the device has no documents folder", __LINE__);
    return documents;
}

void FileManagerHelper::cancelAllDownloads() {
    std::lock_guard lock(inFlightMutex);
    // Only the entries present now are marked; a download started after this call stores its file
    // as usual.
    for (auto& [destination, download] : inFlight())
        download.cancelled = true;
}

bool FileManagerHelper::removeCreationFiles(const std::string& photoId) {
    // The id becomes a folder directly under the documents folder, beside the media folders.
    // Without the two name checks, the id "userVideos" would delete every stored video.
    if (!isSafeIdentifier(photoId) || photoId == folderName(MediaKind::photo) ||
        photoId == folderName(MediaKind::video)) {
        kit::log("Refusing to delete the files of a creation whose id is not a plain name: " + photoId);
        return false;
    }
    const fs::path documents = documentsFolder();
    std::error_code error;
    bool removed = fs::remove_all(documents / photoId, error) > 0;
    if (error) kit::log("Error when deleting generated image: " + error.message());
    error.clear();
    const fs::path copy = mediaFolder(MediaKind::photo) / (photoId + fileExtension(MediaKind::photo));
    // Marking has to precede the removal. In the opposite order a download could move its file
    // into place between the two steps and outlive the deletion.
    cancelDownloadTo(copy);
    // The removal stands on the left of || so that it runs even when the folder above was already
    // removed.
    removed = fs::remove(copy, error) || removed;
    if (error) kit::log("Error when deleting generated image: " + error.message());
    return removed;
}

bool FileManagerHelper::isSafeIdentifier(const std::string& identifier) {
    if (identifier.empty() || identifier == "." || identifier == ".." || identifier.size() > 255)
        return false;
    // The unsigned type matters: where char is signed, the bytes of a UTF-8 letter such as "é"
    // (0xC3 0xA9) would be negative and fail the c < 0x20 test.
    for (unsigned char c : identifier)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<fs::path> FileManagerHelper::localFileURL(const std::string& identifier, MediaKind kind) const {
    fs::path folder = mediaFolder(kind);
    std::error_code error;
    if (!fs::exists(folder, error)) return std::nullopt;
    auto entries = listFolder(folder);
    if (!entries) return std::nullopt;
    std::string listing = "[";
    for (std::size_t i = 0; i < entries->size(); ++i)
        listing += (i ? ", " : "") + kit::URLCoding::fileURL((*entries)[i]);
    kit::log(listing + "]");
    // The identifier is only compared with listed names and never becomes part of a path, so one
    // such as "../x" matches nothing.
    return findIn(*entries, identifier + fileExtension(kind));
}

bool FileManagerHelper::fileExists(const std::string& identifier, MediaKind kind) const {
    fs::path folder = mediaFolder(kind);
    std::error_code error;
    if (!fs::exists(folder, error)) {
        kit::log("The folder “" + folder.filename().string() + "” doesn’t exist.");
        return false;
    }
    auto entries = listFolder(folder);
    // A folder that cannot be listed counts as not holding the file, so downloadFile goes on to
    // fetch it, and moveItem still declines to replace an existing one.
    return entries && findIn(*entries, identifier + fileExtension(kind)).has_value();
}

void FileManagerHelper::downloadFile(const std::string& url, const std::string& identifier, MediaKind kind,
                                     DownloadCompletion completion) const {
    // A refused identifier ends the call without running the completion.
    if (!isSafeIdentifier(identifier)) {
        kit::log("Refusing to store a download under the name: " + identifier);
        return;
    }
    fs::path folder = mediaFolder(kind);
    std::error_code error;
    if (fs::exists(folder, error)) {
        if (fileExists(identifier, kind)) return;
    } else {
        // A folder that cannot be created is only logged here. The download still starts, and the
        // completion learns of the problem when the move fails.
        createMediaFolder(folderName(kind));
    }
    fs::path destination = folder / (identifier + fileExtension(kind));
    {
        // A download of the same file already on its way is joined, not repeated.
        std::lock_guard lock(inFlightMutex);
        // try_emplace leaves an existing entry untouched and reports it as not fresh. Two calls
        // for the video "7" thus share the key "7.mp4" in its folder: one transfer runs and both
        // completions are called.
        auto [entry, fresh] = inFlight().try_emplace(destination);
        if (completion) entry->second.completions.push_back(std::move(completion));
        if (!fresh) return;
    }
    // The lock is released by now, so a callback that ran at once could still take it. The
    // destination is captured by value because the callback outlives this call.
    kit::FileDownloader::shared().download(url, [destination](const std::optional<fs::path>& temporary) {
        std::vector<DownloadCompletion> completions;
        std::optional<std::string> error;
        {
            std::lock_guard lock(inFlightMutex);
            // Taking the entry out in the same locked step as the move means a later request
            // either joins before this point or starts afresh after it.
            auto node = inFlight().extract(destination);
            const bool cancelled = !node.empty() && node.mapped().cancelled;
            if (!node.empty()) completions = std::move(node.mapped().completions);
            // A cancelled download's file is left where the downloader put it, which it removes.
            if (cancelled)
                error = "The file was deleted while it was downloading.";
            else if (!temporary)
                error = "The download failed.";
            else if ((error = moveItem(*temporary, destination)))
                kit::log(*error);
        }
        // The completions run after the lock is released because the mutex is not recursive: one
        // that called downloadFile or a deletion would otherwise block itself.
        for (const auto& completion : completions)
            completion(!error, error);
    });
}

void FileManagerHelper::createMediaFolder(const std::string& name) const {
    fs::path path = documentsFolder() / name;
    std::error_code error;
    if (fs::exists(path, error)) {
        kit::log("file is available");
        return;
    }
    fs::create_directories(path, error);
    if (error) kit::log("Error creating directory: " + error.message());
}

void FileManagerHelper::deleteVideoFile(const std::string& identifier) const {
    if (!isSafeIdentifier(identifier)) {
        kit::log("file delete error");
        return;
    }
    const fs::path file = mediaFolder(MediaKind::video) / (identifier + fileExtension(MediaKind::video));
    // A download still on its way would bring the file back for good.
    cancelDownloadTo(file);
    std::error_code error;
    // fs::remove also answers false for a file that was not there, so deleting a video that is
    // still downloading logs this message too.
    bool removed = fs::remove(file, error) && !error;
    if (!removed) kit::log("file delete error");
}

} // namespace lumo
