#pragma once

#include "Lumo/art/RatioMeasure.h"

#include <optional>
#include <vector>

namespace lumo {

// The backend's picture models; the raw value is the "modelId" of a picture request.
enum class AIModels : int {
    openJourney = 1,
    openJourneyV4 = 2,
    anythingV3BetterVae = 3,
    vanGoghDiffusion = 4,
    stableDiffusion = 5,
};

[[nodiscard]] inline std::optional<AIModels> aiModelFromRawValue(int raw) {
    if (raw < 1 || raw > 5) return std::nullopt;
    return static_cast<AIModels>(raw);
}

[[nodiscard]] inline int rawValue(AIModels model) {
    return static_cast<int>(model);
}

// The aspect ratios a model accepts, in the order the ratio buttons show them.
[[nodiscard]] std::vector<RatioMeasure> allowedRatios(AIModels model);

} // namespace lumo
