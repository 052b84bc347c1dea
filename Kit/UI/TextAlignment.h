#pragma once

namespace kit {

enum class TextAlignment { left, center, right };
// The alignment's name as the shell reads it ("left", "center", "right").
[[nodiscard]] const char* name(TextAlignment alignment);

} // namespace kit
