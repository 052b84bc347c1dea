#pragma once

#include <optional>
#include <string>

namespace kit {

// A colour with components on the 0 to 1 scale.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray(double level, double alpha = 1) { return {level, level, level, alpha}; }

    // "#RRGGBB" or "#RRGGBBAA"; none for anything else.
    static std::optional<Color> fromHex(const std::string& hex);
    [[nodiscard]] std::string hex() const; // "#RRGGBBAA"

    bool operator==(const Color&) const = default;
};

// The asset catalogue's named colour ("colors.json" in the main bundle); none when missing.
std::optional<Color> namedColor(const std::string& name);
// Named colour, white when the catalogue has none of that name.
Color namedColorOrWhite(const std::string& name);

// The asset catalogue's named picture (a PNG or JPEG of that name among the resources); none when missing.
std::optional<std::string> namedImagePath(const std::string& name);

} // namespace kit
