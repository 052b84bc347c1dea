/*
 * Maps alert buttons to their text and back by searching one table, so both directions agree.
 */
#include "Lumo/support/AlertButtonType.h"

#include <array>
#include <utility>

namespace lumo {

namespace {
// A button type without a row would get an empty title in `rawValue`.
constexpr std::array<std::pair<AlertButtonType, std::string_view>, 4> titles{{
    {AlertButtonType::Cancel, "Cancel"},
    {AlertButtonType::OK, "OK"},
    {AlertButtonType::Delete, "Delete"},
    {AlertButtonType::TryAgain, "TryAgain"},
}};
} // namespace

std::string_view rawValue(AlertButtonType type) {
    for (const auto& [candidate, title] : titles)
        if (candidate == type) return title;
    return {};
}

// The match is exact and case-sensitive: "OK" is found, "ok" gives none.
std::optional<AlertButtonType> alertButtonTypeFromRawValue(std::string_view text) {
    for (const auto& [type, title] : titles)
        if (title == text) return type;
    return std::nullopt;
}

} // namespace lumo
