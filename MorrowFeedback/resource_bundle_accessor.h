#pragma once

#include "Kit/Foundation/Bundle.h"

#include <filesystem>
#include <optional>
#include <string>

namespace morrow {

// The form's own resources (its pictures), apart from the app's.
inline constexpr const char* moduleBundleName = "MorrowFeedback_MorrowFeedback";

// The module's bundle: $MORROW_FEEDBACK_RESOURCES, else the folder the build names. A bundle that
// cannot be found is a packaging fault and stops the process, naming the bundle.
[[nodiscard]] const kit::Bundle& moduleBundle();

// A PNG of the module's bundle by name; none when it is not there.
[[nodiscard]] std::optional<std::filesystem::path> moduleImagePath(const std::string& name);

} // namespace morrow
