#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// An alert button; its text form is the button's title.
enum class AlertButtonType { Cancel, OK, Delete, TryAgain };

[[nodiscard]] std::string_view rawValue(AlertButtonType type);
// None for a text that is no button's title.
[[nodiscard]] std::optional<AlertButtonType> alertButtonTypeFromRawValue(std::string_view text);

} // namespace lumo
