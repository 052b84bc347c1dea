#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// The application's resources: a folder of files found by name and extension.
class Bundle {
  public:
    explicit Bundle(std::filesystem::path root, std::vector<std::filesystem::path> generatedRoots = {})
        : root_(std::move(root)), generated_(std::move(generatedRoots)) {}

    // The application's own resources: $LUMO_RESOURCES when set; else the installed copy beside the
    // running program (installedResourcePath); else the build's folders, so a build tree runs as is.
    static Bundle& main();
    static void setMainResourcePath(const std::filesystem::path& root,
                                    std::vector<std::filesystem::path> generatedRoots = {});

    // The installed resources of a program at `executable` (bin/lumo → share/lumo), when that
    // folder exists. Found from the program rather than a fixed prefix, so a package extracted or
    // installed anywhere finds its own files.
    [[nodiscard]] static std::optional<std::filesystem::path>
    installedResourcePath(const std::filesystem::path& executable);

    [[nodiscard]] const std::filesystem::path& resourcePath() const { return root_; }
    // Resources made at build time (fonts copied from system packages) live beside the committed ones.
    [[nodiscard]] const std::vector<std::filesystem::path>& generatedRoots() const { return generated_; }
    // A file "name.ext" anywhere under the resources; none when missing.
    [[nodiscard]] std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                                       const std::string& extension) const;

  private:
    std::filesystem::path root_;
    std::vector<std::filesystem::path> generated_;
};

} // namespace kit
