/*
 * Turns a file URL into a canonical path and accepts it only when it begins with the data folder's
 * components.
 */
#include "Platform/net/LocalFileURL.h"

#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/URLCoding.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace platform {

std::optional<fs::path> localPathInsideData(const std::string& url) {
    const auto path = kit::URLCoding::filePath(url);
    if (!path) return std::nullopt;
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(*path, error);
    // Success here resets `error`, so a failure of the first call is recognised by its empty path
    // instead.
    fs::path root = fs::weakly_canonical(kit::Paths::dataDirectory(), error);
    if (error || canonical.empty()) return std::nullopt;
    // Compares whole components: with the root /d, the path /data/a is refused.
    auto mismatch = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
    if (mismatch.first != root.end()) return std::nullopt;
    return canonical;
}

} // namespace platform
