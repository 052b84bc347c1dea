#pragma once

#include "Cloud/Value.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace server {

// Compact JSON text that never throws: invalid UTF-8 in a text becomes U+FFFD instead of an
// exception in the middle of an answer.
[[nodiscard]] std::string jsonText(const nlohmann::json& json);
[[nodiscard]] std::string jsonText(const cloud::Value& value);
// Whether `text` is well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);

} // namespace server
