/*
 * Turns colour text into four channels from 0 to 1, giving up at the first character that does not
 * fit.
 */
#include "MorrowFeedback/UIColor+Hex.h"

namespace morrow {

namespace {
std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}
} // namespace

std::optional<kit::Color> colorFromHexString(std::string_view text) {
    if (text.size() != 9 || text.front() != '#') return std::nullopt;
    double parts[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        // In "#18181BFF", i = 2 reads '1' and 'B': 1 * 16 + 11 = 27, so blue is 27 / 255. The
        // length check keeps the highest index, 8, in range.
        auto high = hexDigit(text[1 + 2 * i]);
        auto low = hexDigit(text[2 + 2 * i]);
        if (!high || !low) return std::nullopt;
        parts[i] = static_cast<double>(*high * 16 + *low) / 255.0;
    }
    return kit::Color{parts[0], parts[1], parts[2], parts[3]};
}

} // namespace morrow
