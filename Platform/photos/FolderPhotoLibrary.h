#pragma once

#include "Kit/Services/PhotoLibrary.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace kit {
class WorkQueue;
}

namespace platform {

// The photo library on a desktop: the JPEG, PNG and WebP files under one folder (the user's
// Pictures folder unless the "PhotoLibraryFolder" setting names another). An asset's identifier
// is its path relative to that folder, with "/" separators, so it stays the same from one launch
// to the next. Identifiers come back from outside (the picker, stored selections): one that
// leads out of the folder is unknown.
//
// Saved pictures (JPEG) and videos (copies) go to the "Lumo" folder inside it, so the user finds
// everything the app saved in one place, next to the pictures the picker shows; names are
// "Lumo_<date>_<time>" and never replace a file. Access is granted on the desktop; the setting
// "PhotoLibraryAuthorization" ("denied", "restricted", "limited", "notDetermined") makes the
// library answer otherwise, to try the app's refusal paths.
class FolderPhotoLibrary : public kit::PhotoLibrary {
  public:
    explicit FolderPhotoLibrary(std::filesystem::path folder);
    // The library of defaultFolder(), worked out at its first use: the setting it reads opens the
    // preferences, which need not happen before the window first shows.
    FolderPhotoLibrary();
    ~FolderPhotoLibrary() override;

    // The setting "PhotoLibraryFolder", else $XDG_PICTURES_DIR, else the desktop's pictures folder
    // as named in user-dirs.dirs (a localised name such as ~/Bilder), else ~/Pictures.
    [[nodiscard]] static std::filesystem::path defaultFolder();
    // XDG_PICTURES_DIR of a user-dirs.dirs file ("$HOME/…" or an absolute path); none when the file
    // does not name one.
    [[nodiscard]] static std::optional<std::filesystem::path>
    picturesFolderFromUserDirs(const std::filesystem::path& userDirsFile, const std::filesystem::path& home);
    [[nodiscard]] const std::filesystem::path& folder() const;
    // Where saved pictures and videos go.
    [[nodiscard]] std::filesystem::path savedFolder() const { return folder() / "Lumo"; }
    static constexpr const char* authorizationSetting = "PhotoLibraryAuthorization";

    std::vector<std::string> allAssetIdentifiers() override;
    std::vector<std::string> fetchAssets(const std::vector<std::string>& localIdentifiers) override;
    std::optional<kit::Image> requestImage(const std::string& localIdentifier,
                                           const kit::PhotoLibraryRequestOptions& options) override;
    std::optional<std::string> previewFile(const std::string& localIdentifier) override;
    void requestAuthorization(std::function<void(kit::PhotoAuthorizationStatus)> answer) override;
    // Encoding, writing and flushing happen on a thread of the library's own; the completion runs on
    // the main queue once the file is on the disk, or with the reason it is not.
    void saveImage(const kit::Image& image, kit::PhotoLibrarySaveCompletion completion) override;
    // `file` is a path or a file URL. Both are copied as they are.
    void saveVideo(const std::string& file, kit::PhotoLibrarySaveCompletion completion) override;
    void saveImageFile(const std::string& file, kit::PhotoLibrarySaveCompletion completion) override;

    // Files larger than this are not read at all.
    static constexpr std::uintmax_t maximumFileSize = 256u * 1024 * 1024;

  private:
    [[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::string& identifier) const;
    void saveCopy(const std::string& file, const char* defaultExtension, const char* kind,
                  kit::PhotoLibrarySaveCompletion completion);

    mutable std::filesystem::path folder_;
    mutable std::once_flag resolved_;
    bool deferred_ = false;
    // One thread, so saves land in the order they were asked for.
    std::unique_ptr<kit::WorkQueue> saves_;
};

} // namespace platform
