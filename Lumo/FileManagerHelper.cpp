#include "Lumo/FileManagerHelper.h"

#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/URLCoding.h"
#include "Kit/Services/FileDownloader.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace lumo {

namespace {

[[noreturn]] void fatalError(const char* message, int line) {
    std::string text = std::string("Fatal error: Lumo/FileManagerHelper.cpp:") + std::to_string(line) + ": " + message;
    kit::log(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

fs::path mediaFolder(MediaKind kind) { return FileManagerHelper::documentsFolder() / folderName(kind); }

// The folder's entries, or none (with the error logged) when it cannot be listed.
std::optional<std::vector<fs::path>> listFolder(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(it->path());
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
    if (fs::exists(to, error)) return "\"" + to.filename().string() + "\" couldn’t be moved because an item with the same name already exists.";
    fs::rename(from, to, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        fs::copy_file(from, to, fs::copy_options::none, error);
        if (!error) fs::remove(from, error), error.clear();
    }
    if (error) return error.message();
    return std::nullopt;
}

} // namespace

fs::path FileManagerHelper::documentsFolder() {
    fs::path documents = kit::Paths::documentsDirectory();
    if (documents.empty()) fatalError("the device has no documents folder", __LINE__);
    return documents;
}

bool FileManagerHelper::isSafeIdentifier(const std::string& identifier) {
    if (identifier.empty() || identifier == "." || identifier == ".." || identifier.size() > 255) return false;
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
    return entries && findIn(*entries, identifier + fileExtension(kind)).has_value();
}

void FileManagerHelper::downloadFile(const std::string& url, const std::string& identifier, MediaKind kind,
                                     DownloadCompletion completion) const {
    if (!isSafeIdentifier(identifier)) {
        kit::log("Refusing to store a download under the name: " + identifier);
        return;
    }
    fs::path folder = mediaFolder(kind);
    std::error_code error;
    if (fs::exists(folder, error)) {
        if (fileExists(identifier, kind)) return;
    } else {
        createMediaFolder(folderName(kind));
    }
    fs::path destination = folder / (identifier + fileExtension(kind));
    kit::FileDownloader::shared().download(
        url, [destination, completion = std::move(completion)](const std::optional<fs::path>& temporary) {
            if (!temporary) return;
            if (auto moveError = moveItem(*temporary, destination)) {
                kit::log(*moveError);
                if (completion) completion(false, moveError);
                return;
            }
            if (completion) completion(true, std::nullopt);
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
    std::error_code error;
    bool removed = isSafeIdentifier(identifier) &&
                   fs::remove(documentsFolder() / "userVideos" / (identifier + ".mp4"), error) && !error;
    if (!removed) kit::log("file delete error");
}

} // namespace lumo
