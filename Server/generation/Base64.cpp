/*
 * Converts between raw bytes and base64 text. Both directions use the same alphabet: encode
 * indexes it directly, and decode uses a reverse table built from it at compile time. Decoding
 * strips a data prefix, checks the size limit, collects bits and finally checks that the padding
 * fits them.
 */
#include "Server/generation/Base64.h"

#include <array>
#include <cstdint>

namespace server {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries outside the alphabet hold -1, which decode takes as an invalid character. The index is
// cast to unsigned because a plain char may be negative.
constexpr std::array<std::int8_t, 256> decodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[std::uint8_t(alphabet[i])] = std::int8_t(i);
    return table;
}
constexpr auto table = decodeTable();

} // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes takes four characters: 5 bytes give 7 / 3 = 2 groups, so 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                          (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left gives two characters and "==", two bytes give three and "=": "M" becomes
    // "TQ==" and "Ma" becomes "TWE=".
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text, std::size_t maxBytes) {
    if (text.substr(0, 5) == "data:") {
        auto comma = text.find(',');
        if (comma == std::string_view::npos ||
            text.substr(0, comma).find(";base64") == std::string_view::npos)
            return std::nullopt;
        text.remove_prefix(comma + 1);
    }
    // An upper bound from the length alone, so a huge text is refused before any work.
    if (text.size() / 4 * 3 > maxBytes + 3) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0, padding = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        std::int8_t v = table[std::uint8_t(c)];
        if (v < 0 || padding) return std::nullopt; // nothing may follow the padding
        // Older bits shift out of the top harmlessly, since at most 12 of the low bits are still
        // needed.
        buffer = (buffer << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xFF);
        }
    }
    // Leftover bits: 0 (complete), 2 (one "=" less than needed ...) and so on; 6 bits is a stray char.
    if (bits >= 6 || padding > 2 || (padding && (bits / 2) != padding)) return std::nullopt;
    if (out.size() > maxBytes) return std::nullopt;
    return out;
}

} // namespace server
