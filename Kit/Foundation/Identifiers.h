#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kit {

// A random (version 4) UUID in its 36-character upper-case text form.
std::string uuidString();

using SystemTime = std::chrono::system_clock::time_point;

// The fixed-width UTC text used in documents: "yyyy-MM-dd HH:mm:ss +0000".
std::string documentDateString(SystemTime time);
// Reads that text back; none when it is not exactly in that form.
std::optional<SystemTime> parseDocumentDate(const std::string& text);

} // namespace kit
