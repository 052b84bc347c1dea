/*
 * Chooses the application's resource folders and finds files in them. The main bundle is built on
 * first use and kept, so later changes to the environment variables have no effect on it. Setting
 * another path destroys the old Bundle, so a reference taken from main() before that must not be
 * used afterwards. The mutex guards the slot, not the use of the Bundle it hands out.
 */
#include "Kit/Foundation/Bundle.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#ifndef LUMO_RESOURCE_DIR
#define LUMO_RESOURCE_DIR "Resources"
#endif
// Where `cmake --install` puts the resources, relative to where it puts the programs.
#ifndef LUMO_INSTALLED_RESOURCE_DIR
#define LUMO_INSTALLED_RESOURCE_DIR "../share/lumo"
#endif
#ifndef LUMO_GENERATED_RESOURCE_DIR
#define LUMO_GENERATED_RESOURCE_DIR "GeneratedResources"
#endif

namespace kit {

namespace {
std::mutex bundleMutex;
std::unique_ptr<Bundle>& mainSlot() {
    static std::unique_ptr<Bundle> slot;
    return slot;
}
} // namespace

std::optional<std::filesystem::path> Bundle::installedResourcePath(const std::filesystem::path& executable) {
    // An empty path would turn the lookup into one relative to the current directory.
    if (executable.empty()) return std::nullopt;
    std::error_code error;
    // With the default folder, "/opt/app/bin/lumo" gives "/opt/app/bin/../share/lumo", folded to
    // "/opt/app/share/lumo". weakly_canonical accepts paths that do not exist, so the directory
    // check below decides.
    auto folder =
        std::filesystem::weakly_canonical(executable.parent_path() / LUMO_INSTALLED_RESOURCE_DIR, error);
    if (error || !std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

Bundle& Bundle::main() {
    std::lock_guard lock(bundleMutex);
    auto& slot = mainSlot();
    if (!slot) {
        const char* env = std::getenv("LUMO_RESOURCES");
        const char* generated = std::getenv("LUMO_GENERATED_RESOURCES");
        std::error_code error;
        auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        // A variable that is set but empty counts as unset. If the program's own link cannot be
        // read, the empty path makes the lookup answer none and the build's folders are used.
        auto installed =
            env && *env ? std::nullopt : installedResourcePath(error ? std::filesystem::path() : executable);
        if (installed) {
            // The installed copy holds the generated files too.
            slot = std::make_unique<Bundle>(*installed);
            return *slot;
        }
        slot = std::make_unique<Bundle>(
            env && *env ? std::filesystem::path(env) : std::filesystem::path(LUMO_RESOURCE_DIR),
            std::vector<std::filesystem::path>{generated && *generated
                                                   ? std::filesystem::path(generated)
                                                   : std::filesystem::path(LUMO_GENERATED_RESOURCE_DIR)});
    }
    return *slot;
}

void Bundle::setMainResourcePath(const std::filesystem::path& root,
                                 std::vector<std::filesystem::path> generatedRoots) {
    std::lock_guard lock(bundleMutex);
    mainSlot() = std::make_unique<Bundle>(root, std::move(generatedRoots));
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name,
                                                             const std::string& extension) const {
    // Only bare names are looked up; even "a..b" is refused.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::nullopt;
    std::string file = extension.empty() ? name : name + "." + extension;
    // The main root comes first, so its file hides a generated one of the same name.
    std::vector<std::filesystem::path> roots{root_};
    roots.insert(roots.end(), generated_.begin(), generated_.end());
    for (const auto& root : roots) {
        std::error_code error;
        if (std::filesystem::is_regular_file(root / file, error)) return root / file;
        // A file directly in the root has already won. Directory order is unspecified, so file
        // names should be unique across subfolders. A missing root sets the error, which skips the
        // walk and moves on to the next root.
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file() && it->path().filename() == file) return it->path();
        }
    }
    return std::nullopt;
}

} // namespace kit
