#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Standard base64 (RFC 4648, with padding), as diffusion engines send pictures in JSON.
struct Base64 {
    [[nodiscard]] static std::string encode(std::string_view bytes);
    // nullopt for a character outside the alphabet, bad padding, or a result over `maxBytes`
    // (checked from the length before anything is decoded). A "data:...;base64," prefix and
    // line breaks are accepted.
    [[nodiscard]] static std::optional<std::string> decode(std::string_view text, std::size_t maxBytes);
};

} // namespace server
