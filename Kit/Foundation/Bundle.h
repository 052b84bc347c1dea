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

    // The application's own resources. Defaults to $LUMO_RESOURCES, else the folder the build names.
    static Bundle& main();
    static void setMainResourcePath(const std::filesystem::path& root,
                                    std::vector<std::filesystem::path> generatedRoots = {});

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
