/*
 * Picks one of the given positions, each equally likely, with a single random engine seeded on
 * first use.
 */
#include "Lumo/creations/QueuePosition.h"

#include <random>

namespace lumo {

int currentQueuePosition(const std::vector<int>& fallbackPositions) {
    if (fallbackPositions.empty()) return 0;
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, fallbackPositions.size() - 1);
    return fallbackPositions[pick(engine)];
}

} // namespace lumo
