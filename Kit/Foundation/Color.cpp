/*
 * Converts colours to and from hex text and resolves named colours and pictures through the main
 * bundle. The colour catalogue is read once, while picture paths are remembered name by name,
 * misses included. A later change of main bundle therefore does not alter colours once the
 * catalogue is loaded, nor pictures already looked up.
 */
#include "Kit/Foundation/Color.h"

#include "Kit/Foundation/Bundle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace kit {

std::optional<Color> Color::fromHex(const std::string& hex) {
    if (hex.size() != 7 && hex.size() != 9) return std::nullopt;
    if (hex[0] != '#') return std::nullopt;
    unsigned parts[4] = {0, 0, 0, 255};
    // Each turn reads the two digits at i + 1 and i + 2. "#FF8000" fills parts with 255, 128 and 0
    // at i = 0, 2 and 4, and alpha keeps its preset 255.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        for (size_t j = 1; j <= 2; ++j) {
            char c = hex[i + j];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                return std::nullopt;
        }
        parts[i / 2] = value;
    }
    return Color{parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0, parts[3] / 255.0};
}

std::string Color::hex() const {
    // Clamping keeps each component to two digits: 1.5 gives FF. Rounding turns 0.5 into 127.5,
    // then 128, written 80, and lets a colour read by fromHex come back as the same bytes.
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(red), byte(green), byte(blue),
                  byte(alpha));
    return buffer;
}

std::optional<Color> namedColor(const std::string& name) {
    static std::mutex mutex;
    static std::optional<nlohmann::json> catalogue;
    std::lock_guard lock(mutex);
    if (!catalogue) {
        std::ifstream in(Bundle::main().resourcePath() / "colors.json");
        // With exceptions off, malformed JSON yields a discarded value, which the next line
        // replaces with an empty object. A bad file thus acts like a missing one and is not read
        // again.
        catalogue = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json::object();
        if (!catalogue->is_object()) catalogue = nlohmann::json::object();
    }
    auto it = catalogue->find(name);
    if (it == catalogue->end() || !it->is_string()) return std::nullopt;
    return Color::fromHex(it->get<std::string>());
}

Color namedColorOrWhite(const std::string& name) {
    return namedColor(name).value_or(Color::white());
}

std::optional<std::string> namedImagePath(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<std::string>> found;
    std::lock_guard lock(mutex);
    // The stored value may itself be none: a known miss, answered without walking the folders
    // again.
    if (auto it = found.find(name); it != found.end()) return it->second;
    std::optional<std::string> result;
    for (const char* extension : {"png", "jpg", "jpeg"}) {
        if (auto path = Bundle::main().pathForResource(name, extension)) {
            result = path->string();
            break;
        }
    }
    found.emplace(name, result);
    return result;
}

} // namespace kit
