#pragma once

#include "Cloud/Path.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server::url {

// A request target split into its path and its decoded query parameters.
struct Target {
    std::string path; // still percent-encoded
    std::map<std::string, std::string> query;
};

// nullopt for a target that is not origin-form ("/..."), has a malformed escape, or repeats a
// query parameter (which value counts would be ambiguous).
[[nodiscard]] std::optional<Target> parseTarget(std::string_view target);
// Percent-decoding; '+' stays '+' in paths, becomes ' ' in query text.
[[nodiscard]] std::optional<std::string> decode(std::string_view text, bool plusIsSpace = false);
// Splits an encoded path on '/' and decodes each segment on its own, so an encoded slash can
// never add a segment.
[[nodiscard]] std::optional<cloud::Path> decodePath(std::string_view encoded, std::string* error = nullptr);
[[nodiscard]] std::string encode(std::string_view text);
[[nodiscard]] std::string encodePath(std::string_view path);

} // namespace server::url
