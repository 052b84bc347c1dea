#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server::crypto {

// Lower-case hex of SHA-256(`data`).
[[nodiscard]] std::string sha256Hex(std::string_view data);
// Lower-case hex of HMAC-SHA-256(`key`, `data`).
[[nodiscard]] std::string hmacSha256Hex(std::string_view key, std::string_view data);
// `bytes` bytes from the system's secure generator, as lower-case hex.
[[nodiscard]] std::string randomHex(std::size_t bytes);
// Letters and digits from the secure generator.
[[nodiscard]] std::string randomAlphanumeric(std::size_t length);
// Equality without an early exit, so timing does not reveal how much of a secret matched.
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace server::crypto
