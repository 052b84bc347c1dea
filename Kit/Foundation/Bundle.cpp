#include "Kit/Foundation/Bundle.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#ifndef LUMO_RESOURCE_DIR
#define LUMO_RESOURCE_DIR "Resources"
#endif

namespace kit {

namespace {
std::mutex bundleMutex;
std::unique_ptr<Bundle>& mainSlot() {
    static std::unique_ptr<Bundle> slot;
    return slot;
}
} // namespace

Bundle& Bundle::main() {
    std::lock_guard lock(bundleMutex);
    auto& slot = mainSlot();
    if (!slot) {
        const char* env = std::getenv("LUMO_RESOURCES");
        slot = std::make_unique<Bundle>(env && *env ? std::filesystem::path(env) : std::filesystem::path(LUMO_RESOURCE_DIR));
    }
    return *slot;
}

void Bundle::setMainResourcePath(const std::filesystem::path& root) {
    std::lock_guard lock(bundleMutex);
    mainSlot() = std::make_unique<Bundle>(root);
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name,
                                                             const std::string& extension) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::nullopt;
    std::string file = extension.empty() ? name : name + "." + extension;
    std::error_code error;
    if (std::filesystem::is_regular_file(root_ / file, error)) return root_ / file;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && it->path().filename() == file) return it->path();
    }
    return std::nullopt;
}

} // namespace kit
