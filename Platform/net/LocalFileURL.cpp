#include "Platform/net/LocalFileURL.h"

#include "Kit/Foundation/Paths.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace platform {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<fs::path> localPathInsideData(const std::string& url) {
    const std::string prefix = "file://";
    if (url.rfind(prefix, 0) != 0) return std::nullopt;
    std::string path;
    for (std::size_t i = prefix.size(); i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
            char decoded = char(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            if (decoded == '\0') return std::nullopt;
            path += decoded;
            i += 2;
        } else {
            path += url[i];
        }
    }
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    fs::path root = fs::weakly_canonical(kit::Paths::dataDirectory(), error);
    if (error || canonical.empty()) return std::nullopt;
    auto mismatch = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
    if (mismatch.first != root.end()) return std::nullopt;
    return canonical;
}

} // namespace platform
