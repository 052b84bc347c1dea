#pragma once

#include "Kit/Services/Image.h"
#include "Kit/Services/PhotoLibraryRequestOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

enum class PhotoAuthorizationStatus { notDetermined, restricted, denied, authorized, limited };

// The end of a save: whether the picture or video is in the library, and why not.
using PhotoLibrarySaveCompletion = std::function<void(bool saved, const std::string& error)>;

// The user's photo library. Assets are named by local identifiers: texts that stay the same for
// the same photo from one launch to the next.
class PhotoLibrary {
  public:
    virtual ~PhotoLibrary() = default;

    // Every asset, in the library's order (the picker lists these).
    [[nodiscard]] virtual std::vector<std::string> allAssetIdentifiers() = 0;
    // The identifiers among `localIdentifiers` that name an asset of the library, in the order
    // given; unknown ones are left out.
    [[nodiscard]] virtual std::vector<std::string>
    fetchAssets(const std::vector<std::string>& localIdentifiers) = 0;
    // Loads the asset's picture synchronously, with the orientation it was taken in (not yet
    // redrawn upright). None when it cannot be read or decoded. Called from several threads at
    // once (a pick's photos load side by side).
    [[nodiscard]] virtual std::optional<Image> requestImage(const std::string& localIdentifier,
                                                            const PhotoLibraryRequestOptions& options) = 0;

    // A file the shell can show as the asset's preview (the picker's grid); none when the library
    // has no file for it, in which case the picker shows `requestImage` reduced.
    [[nodiscard]] virtual std::optional<std::string> previewFile(const std::string& /*localIdentifier*/) {
        return std::nullopt;
    }

    // Read-write access, as the user granted it. The answer may come on any thread.
    virtual void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> answer) {
        answer(PhotoAuthorizationStatus::authorized);
    }
    // Adds a picture (encoded as JPEG) or a copy of a video file to the library. The completion
    // runs on the main queue once the write has finished or failed; nothing reports success early.
    virtual void saveImage(const Image& image, PhotoLibrarySaveCompletion completion);
    virtual void saveVideo(const std::string& file, PhotoLibrarySaveCompletion completion);
    // Adds a copy of a picture file (JPEG) as it is, without decoding it (a stored creation).
    virtual void saveImageFile(const std::string& file, PhotoLibrarySaveCompletion completion);

    // The process-wide library: the program installs the real one, tests a double.
    [[nodiscard]] static std::shared_ptr<PhotoLibrary> shared();
    static void setShared(std::shared_ptr<PhotoLibrary> library);
};

} // namespace kit
