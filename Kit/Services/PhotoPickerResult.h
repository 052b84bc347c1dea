#pragma once

#include <optional>
#include <string>

namespace kit {

// One item chosen in the system photo picker. Items that do not come from the library (a file
// shared from elsewhere) carry no asset identifier.
struct PhotoPickerResult {
    std::optional<std::string> assetIdentifier;
};

} // namespace kit
