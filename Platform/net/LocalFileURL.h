#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The local path of a "file://" URL (percent-decoded) when it lies inside the device's data
// folder; none for any other URL, and for files outside it, so that an address read from stored
// data cannot reach the rest of the disk.
[[nodiscard]] std::optional<std::filesystem::path> localPathInsideData(const std::string& url);

} // namespace platform
