#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kit {

// The application's resources: a folder of files found by name and extension.
class Bundle {
public:
    explicit Bundle(std::filesystem::path root) : root_(std::move(root)) {}

    // The application's own resources. Defaults to $LUMO_RESOURCES, else the folder the build names.
    static Bundle& main();
    static void setMainResourcePath(const std::filesystem::path& root);

    [[nodiscard]] const std::filesystem::path& resourcePath() const { return root_; }
    // A file "name.ext" anywhere under the resources; none when missing.
    [[nodiscard]] std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                                       const std::string& extension) const;

private:
    std::filesystem::path root_;
};

} // namespace kit
