#pragma once

#include <vector>

namespace lumo {

// The position the wait screen shows for a picture request. Until the backend tells how many
// requests are ahead, one of `fallbackPositions` drawn uniformly at random (0 when empty).
[[nodiscard]] int currentQueuePosition(const std::vector<int>& fallbackPositions);

} // namespace lumo
