#pragma once

#include <filesystem>

namespace kit {

// Where the device keeps its data. Programs set the data directory once at start (--data);
// tests point it at a temporary folder.
class Paths {
  public:
    static void setDataDirectory(const std::filesystem::path& directory);
    // Default: $XDG_DATA_HOME/lumo or ~/.local/share/lumo.
    [[nodiscard]] static std::filesystem::path dataDirectory();
    // "Documents/" under the data directory, created on first use. Empty when it cannot be made.
    [[nodiscard]] static std::filesystem::path documentsDirectory();
    [[nodiscard]] static std::filesystem::path cachesDirectory();
};

} // namespace kit
