#pragma once

#include "Kit/Services/Image.h"
#include "Kit/Services/PhotoLibraryRequestOptions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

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
    // redrawn upright). None when it cannot be read or decoded.
    [[nodiscard]] virtual std::optional<Image> requestImage(const std::string& localIdentifier,
                                                            const PhotoLibraryRequestOptions& options) = 0;

    // The process-wide library: the program installs the real one, tests a double.
    [[nodiscard]] static std::shared_ptr<PhotoLibrary> shared();
    static void setShared(std::shared_ptr<PhotoLibrary> library);
};

} // namespace kit
