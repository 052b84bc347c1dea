#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

struct NamedPicture;
// Pictures are shared objects: two catalogue entries show "the same picture" only when they hold
// the same object, as the asset catalogue hands out one object per name.
using Picture = std::shared_ptr<const NamedPicture>;

// A picture packaged with the application, found by its asset name.
struct NamedPicture {
    std::string name;
    std::optional<std::filesystem::path> file; // none when the package lacks it

    // The one picture object of that name (made on first request and kept).
    [[nodiscard]] static Picture named(const std::string& name);
};

} // namespace lumo
