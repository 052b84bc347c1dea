/*
 * Resolves the folders data is kept in from one mutex-guarded path, taken from the environment on
 * first read unless it was set before, and creates the subfolders after that lock is released.
 */
#include "Kit/Foundation/Paths.h"

#include <cstdlib>
#include <mutex>

namespace kit {

namespace {
std::mutex pathsMutex;
// An empty path means none has been chosen yet; callers hold pathsMutex.
std::filesystem::path& dataSlot() {
    static std::filesystem::path slot;
    return slot;
}

std::filesystem::path defaultDataDirectory() {
    // A variable that is set but empty counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "lumo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "lumo";
    return std::filesystem::temp_directory_path() / "lumo";
}

std::filesystem::path ensured(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}
} // namespace

void Paths::setDataDirectory(const std::filesystem::path& directory) {
    std::lock_guard lock(pathsMutex);
    // Made absolute now, so a later change of working directory does not move it.
    dataSlot() = std::filesystem::absolute(directory);
}

std::filesystem::path Paths::dataDirectory() {
    std::lock_guard lock(pathsMutex);
    // The default is stored, so later changes to the environment have no effect.
    if (dataSlot().empty()) dataSlot() = defaultDataDirectory();
    return dataSlot();
}

std::filesystem::path Paths::documentsDirectory() {
    return ensured(dataDirectory() / "Documents");
}

std::filesystem::path Paths::cachesDirectory() {
    return ensured(dataDirectory() / "Caches");
}

} // namespace kit
