#pragma once

#include <optional>

namespace lumo {

// Whether a style or prompt belongs to pictures or to videos.
enum class promptType : int { art = 0, video = 1 };

[[nodiscard]] inline std::optional<promptType> promptTypeFromRawValue(int raw) {
    if (raw == 0) return promptType::art;
    if (raw == 1) return promptType::video;
    return std::nullopt;
}

} // namespace lumo
