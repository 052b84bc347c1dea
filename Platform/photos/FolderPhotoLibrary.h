#pragma once

#include "Kit/Services/PhotoLibrary.h"

#include <filesystem>

namespace platform {

// The photo library on a desktop: the JPEG, PNG and WebP files under one folder (the user's
// Pictures folder unless the "PhotoLibraryFolder" setting names another). An asset's identifier
// is its path relative to that folder, with "/" separators, so it stays the same from one launch
// to the next. Identifiers come back from outside (the picker, stored selections): one that
// leads out of the folder is unknown.
class FolderPhotoLibrary : public kit::PhotoLibrary {
  public:
    explicit FolderPhotoLibrary(std::filesystem::path folder);

    // The setting "PhotoLibraryFolder", else $XDG_PICTURES_DIR, else ~/Pictures.
    [[nodiscard]] static std::filesystem::path defaultFolder();
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    std::vector<std::string> allAssetIdentifiers() override;
    std::vector<std::string> fetchAssets(const std::vector<std::string>& localIdentifiers) override;
    std::optional<kit::Image> requestImage(const std::string& localIdentifier,
                                           const kit::PhotoLibraryRequestOptions& options) override;

    // Files larger than this are not read at all.
    static constexpr std::uintmax_t maximumFileSize = 256u * 1024 * 1024;

  private:
    [[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::string& identifier) const;

    std::filesystem::path folder_;
};

} // namespace platform
