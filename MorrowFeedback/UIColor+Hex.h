#pragma once

#include "Kit/Foundation/Color.h"

#include <optional>
#include <string_view>

namespace morrow {

// A colour written as text: "#" and exactly eight hexadecimal digits, red, green, blue and alpha
// bytes ("#18181BFF"). Anything else gives no colour; nothing throws.
[[nodiscard]] std::optional<kit::Color> colorFromHexString(std::string_view text);

} // namespace morrow
