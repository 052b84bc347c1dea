/*
 * Serves the photos under one folder as a library and saves new ones into a subfolder of it.
 * Identifiers handed in go through fileFor(), which turns a relative path into a canonical file or
 * refuses it; listing, fetching, previews and decoding rely on that one check. Saves are queued on
 * a single worker, written by NewFileWriter under a time-based name and reported through finish()
 * on the main queue. The folder may be worked out at first use, so code here must call folder()
 * instead of reading folder_.
 */
#include "Platform/photos/FolderPhotoLibrary.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Dispatch/WorkQueue.h"
#include "Kit/Foundation/URLCoding.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Platform/imaging/ImageDecoder.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/photos/NewFileWriter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Compares in lower case, so "A.JPG" counts. The name alone decides here; the contents are looked
// at when the picture is decoded.
bool hasPhotoExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".webp";
}

// True when `path` lies inside `folder` (both already canonical).
bool isInside(const fs::path& path, const fs::path& folder) {
    // Goes by whole components: for the folder /p, /p/a.jpg is inside, /pq/a.jpg is not, and
    // neither is /p itself, as nothing of the path is left over.
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

// "Lumo_20261214_163012": the local time of the save, so saved files sort by date.
std::string savedName() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "Lumo_%Y%m%d_%H%M%S", &local);
    return text;
}

// Moves the outcome to the main queue. The flag and text are copied out first, because `result`
// may be gone by the time the completion runs.
void finish(kit::PhotoLibrarySaveCompletion completion, const NewFileWriter::Result& result) {
    const bool saved = result.file.has_value();
    std::string error = result.error;
    kit::MainQueue::main().async([completion = std::move(completion), saved, error = std::move(error)] {
        if (completion) completion(saved, error);
    });
}

} // namespace

FolderPhotoLibrary::FolderPhotoLibrary(fs::path folder)
    : folder_(std::move(folder)), saves_(std::make_unique<kit::WorkQueue>(1)) {}

FolderPhotoLibrary::FolderPhotoLibrary() : deferred_(true), saves_(std::make_unique<kit::WorkQueue>(1)) {}

// The default folder is resolved by whichever call comes first; call_once makes the others wait,
// so folder_ does not change once a reference to it was given out. A folder given to the
// constructor is left alone.
const fs::path& FolderPhotoLibrary::folder() const {
    std::call_once(resolved_, [this] {
        if (deferred_) folder_ = defaultFolder();
    });
    return folder_;
}

// Waits for the saves already asked for: a completion is never lost.
FolderPhotoLibrary::~FolderPhotoLibrary() = default;

// The first source with a non-empty value wins; an empty setting or variable counts as unset.
// Without HOME the answer is the relative path "Pictures", which depends on the working directory.
fs::path FolderPhotoLibrary::defaultFolder() {
    if (auto setting = kit::UserDefaults::standard().stringForKey("PhotoLibraryFolder");
        setting && !setting->empty())
        return *setting;
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures) return pictures;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "Pictures";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path configFolder = config && *config ? fs::path(config) : fs::path(home) / ".config";
    if (auto named = picturesFolderFromUserDirs(configFolder / "user-dirs.dirs", home)) return *named;
    return fs::path(home) / "Pictures";
}

// The first line naming the key decides, even when its value is refused. For example,
// XDG_PICTURES_DIR="$HOME/Bilder" with the home /home/u loses its quotes, then the six characters
// "$HOME/", and gives /home/u/Bilder. A missing file reads like an empty one.
std::optional<fs::path> FolderPhotoLibrary::picturesFolderFromUserDirs(const fs::path& userDirsFile,
                                                                       const fs::path& home) {
    std::ifstream in(userDirsFile);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The format allows only "$HOME/…" and absolute paths; "$HOME" alone means no pictures folder.
        if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
        if (!value.empty() && value.front() == '/') return fs::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

// The gate for identifiers. "trip/a.jpg" may pass; "/a.jpg", "../a.jpg" and "notes.txt" are
// refused from the text alone, before the disk is touched. A missing file gives none too, since
// canonical() needs an existing path.
std::optional<fs::path> FolderPhotoLibrary::fileFor(const std::string& identifier) const {
    // System calls end a name at the first zero character, so the file opened would differ from
    // the name checked.
    if (identifier.empty() || identifier.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative(identifier);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    for (const auto& part : relative)
        if (part == ".." || part == ".") return std::nullopt;
    if (!hasPhotoExtension(relative)) return std::nullopt;
    std::error_code error;
    const fs::path root = fs::canonical(folder(), error);
    if (error) return std::nullopt;
    // Resolves links too: a link inside the folder that points outside it does not count.
    const fs::path file = fs::canonical(root / relative, error);
    if (error || !isInside(file, root) || !fs::is_regular_file(file, error)) return std::nullopt;
    return file;
}

std::vector<std::string> FolderPhotoLibrary::allAssetIdentifiers() {
    std::vector<std::string> identifiers;
    std::error_code error;
    const fs::path root = fs::canonical(folder(), error);
    if (error) return identifiers;
    // Walks with error codes instead of exceptions: an error while advancing ends the walk, and
    // what was found so far is still returned.
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const auto name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Without this the next increment would go down into the hidden folder; `continue`
            // alone skips just its own entry.
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (!hasPhotoExtension(it->path()) || !it->is_regular_file(error)) continue;
        const std::string identifier = it->path().lexically_relative(root).generic_string();
        // Listed only if fileFor() accepts it, so an identifier from here works in the other calls
        // while the file stays; links leading out of the folder drop out.
        if (fileFor(identifier)) identifiers.push_back(identifier);
    }
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

std::vector<std::string> FolderPhotoLibrary::fetchAssets(const std::vector<std::string>& localIdentifiers) {
    std::vector<std::string> found;
    for (const auto& identifier : localIdentifiers)
        if (fileFor(identifier)) found.push_back(identifier);
    return found;
}

std::optional<kit::Image> FolderPhotoLibrary::requestImage(const std::string& localIdentifier,
                                                           const kit::PhotoLibraryRequestOptions& options) {
    const auto file = fileFor(localIdentifier);
    if (!file) return std::nullopt;
    std::error_code error;
    const auto size = fs::file_size(*file, error);
    // Checked before the buffer is allocated, so a huge file costs no memory. A file that shrinks
    // before the read fails below, as a short read counts as an error.
    if (error || size == 0 || size > maximumFileSize) return std::nullopt;
    std::vector<std::uint8_t> data(size);
    std::ifstream in(*file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.data()), std::streamsize(size))) return std::nullopt;
    ImageDecoder::Options decodeOptions;
    decodeOptions.maximumLongSide = options.maximumLongSide;
    return ImageDecoder::decode(data, decodeOptions).image;
}

std::optional<std::string> FolderPhotoLibrary::previewFile(const std::string& localIdentifier) {
    const auto file = fileFor(localIdentifier);
    if (!file) return std::nullopt;
    return file->string();
}

void FolderPhotoLibrary::requestAuthorization(std::function<void(kit::PhotoAuthorizationStatus)> answer) {
    using Status = kit::PhotoAuthorizationStatus;
    // Access is granted unless the setting holds one of the four words below; another value leaves
    // it authorized. The answer is given directly, before this method returns.
    Status status = Status::authorized;
    if (auto forced = kit::UserDefaults::standard().stringForKey(authorizationSetting)) {
        if (*forced == "denied")
            status = Status::denied;
        else if (*forced == "restricted")
            status = Status::restricted;
        else if (*forced == "limited")
            status = Status::limited;
        else if (*forced == "notDetermined")
            status = Status::notDetermined;
    }
    if (answer) answer(status);
}

void FolderPhotoLibrary::saveImage(const kit::Image& image, kit::PhotoLibrarySaveCompletion completion) {
    // The task holds its own image object and target folder and does not use this library object;
    // savedFolder() is worked out on the calling thread. `mutable` lets the completion be moved
    // out.
    saves_->async([image, folder = savedFolder(), completion = std::move(completion)]() mutable {
        OpenCvImageProcessing processing;
        auto upright = image.hasBitmap() ? processing.uprightImage(image) : std::nullopt;
        auto jpeg = upright ? processing.jpegData(*upright, 0.9) : std::nullopt;
        if (!jpeg) {
            finish(std::move(completion), {std::nullopt, "The picture has no pixels to save"});
            return;
        }
        finish(std::move(completion), NewFileWriter::write(folder, savedName(), "jpg", *jpeg));
    });
}

void FolderPhotoLibrary::saveVideo(const std::string& file, kit::PhotoLibrarySaveCompletion completion) {
    saveCopy(file, "mp4", "video", std::move(completion));
}

void FolderPhotoLibrary::saveImageFile(const std::string& file, kit::PhotoLibrarySaveCompletion completion) {
    saveCopy(file, "jpg", "picture", std::move(completion));
}

void FolderPhotoLibrary::saveCopy(const std::string& file, const char* defaultExtension, const char* kind,
                                  kit::PhotoLibrarySaveCompletion completion) {
    // A file URL that cannot be decoded becomes an empty path, so the failure is reported by the
    // task through finish(), like the others.
    const fs::path source =
        file.rfind("file:", 0) == 0 ? kit::URLCoding::filePath(file).value_or(fs::path()) : fs::path(file);
    saves_->async([source, folder = savedFolder(), fallback = std::string(defaultExtension),
                   reason = std::string("The ") + kind + "'s address is not a file",
                   completion = std::move(completion)]() mutable {
        if (source.empty()) {
            finish(std::move(completion), {std::nullopt, reason});
            return;
        }
        std::string extension = source.extension().string();
        // "clip.mov" keeps "mov"; "clip" has no extension and "clip." gives just a dot, so both
        // take the fallback.
        extension = extension.size() > 1 ? extension.substr(1) : fallback;
        finish(std::move(completion), NewFileWriter::copy(folder, savedName(), extension, source));
    });
}

} // namespace platform
