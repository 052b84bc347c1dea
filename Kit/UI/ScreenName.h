#pragma once

#include <string>
#include <string_view>

namespace kit {

// A screen as the interface layout names it: the layout it lives in and its scene identifier
// (the screen's class name).
struct ScreenName {
    std::string_view layout;
    std::string_view scene;
    bool operator==(const ScreenName&) const = default;

    // The shell's layout for the screen: the class name without "ViewController"
    // ("ResultViewController" → "Result").
    [[nodiscard]] std::string shellLayout() const {
        constexpr std::string_view suffix = "ViewController";
        auto name = scene;
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            name.remove_suffix(suffix.size());
        return std::string(name);
    }
};

} // namespace kit
