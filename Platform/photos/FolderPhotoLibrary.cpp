#include "Platform/photos/FolderPhotoLibrary.h"

#include "Kit/Foundation/UserDefaults.h"
#include "Platform/imaging/ImageDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace platform {

namespace fs = std::filesystem;

namespace {

bool hasPhotoExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".webp";
}

// True when `path` lies inside `folder` (both already canonical).
bool isInside(const fs::path& path, const fs::path& folder) {
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

} // namespace

FolderPhotoLibrary::FolderPhotoLibrary(fs::path folder) : folder_(std::move(folder)) {}

fs::path FolderPhotoLibrary::defaultFolder() {
    if (auto setting = kit::UserDefaults::standard().stringForKey("PhotoLibraryFolder");
        setting && !setting->empty())
        return *setting;
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures) return pictures;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Pictures";
    return "Pictures";
}

std::optional<fs::path> FolderPhotoLibrary::fileFor(const std::string& identifier) const {
    if (identifier.empty() || identifier.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative(identifier);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    for (const auto& part : relative)
        if (part == ".." || part == ".") return std::nullopt;
    if (!hasPhotoExtension(relative)) return std::nullopt;
    std::error_code error;
    const fs::path root = fs::canonical(folder_, error);
    if (error) return std::nullopt;
    // Resolves links too: a link inside the folder that points outside it does not count.
    const fs::path file = fs::canonical(root / relative, error);
    if (error || !isInside(file, root) || !fs::is_regular_file(file, error)) return std::nullopt;
    return file;
}

std::vector<std::string> FolderPhotoLibrary::allAssetIdentifiers() {
    std::vector<std::string> identifiers;
    std::error_code error;
    const fs::path root = fs::canonical(folder_, error);
    if (error) return identifiers;
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const auto name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (!hasPhotoExtension(it->path()) || !it->is_regular_file(error)) continue;
        const std::string identifier = it->path().lexically_relative(root).generic_string();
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
    if (error || size == 0 || size > maximumFileSize) return std::nullopt;
    std::vector<std::uint8_t> data(size);
    std::ifstream in(*file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.data()), std::streamsize(size))) return std::nullopt;
    ImageDecoder::Options decodeOptions;
    decodeOptions.maximumLongSide = options.maximumLongSide;
    return ImageDecoder::decode(data, decodeOptions).image;
}

} // namespace platform
