#include "Lumo/headshot/FirstLetterUppercased.h"

#include <cstdint>

namespace lumo {

namespace {

// The code point at the start of `text` and its length in bytes; none (length 0) for bytes that
// are not well-formed UTF-8.
struct Leading {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

Leading leadingCodePoint(std::string_view text) {
    if (text.empty()) return {};
    const auto first = static_cast<unsigned char>(text[0]);
    std::size_t length = first < 0x80           ? 1
                         : (first >> 5) == 0x6  ? 2
                         : (first >> 4) == 0xE  ? 3
                         : (first >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || length > text.size()) return {};
    char32_t code = length == 1   ? first
                    : length == 2 ? (first & 0x1F)
                    : length == 3 ? (first & 0x0F)
                                  : (first & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next >> 6) != 0x2) return {};
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length};
}

char32_t upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // Latin-1: à to þ, except the division sign; ÿ has its capital in Latin Extended-A.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // Latin Extended-A: capital and small letters alternate, in two runs with different parity.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    // Greek: α to ω (final sigma becomes Σ).
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
    // Cyrillic: а to я, then ѐ to џ.
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

std::string firstLetterUppercased(std::string_view text) {
    const Leading leading = leadingCodePoint(text);
    if (leading.length == 0) return std::string(text);
    return encode(upper(leading.codePoint)) + std::string(text.substr(leading.length));
}

} // namespace lumo
