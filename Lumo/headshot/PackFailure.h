#pragma once

#include "Cloud/DocumentSnapshot.h"

#include <cstdint>

namespace lumo {

// How the backend says it gave up on a training or a pack: a negative "status" (work in progress
// is 0 to 2, finished work above 2, so the failure is never taken for either).
struct PackFailure {
    [[nodiscard]] static bool isFailedStatus(std::int64_t status) { return status < 0; }
    [[nodiscard]] static bool hasFailed(const cloud::DocumentSnapshot& document) {
        return document.exists && isFailedStatus(document.integer("status"));
    }
};

} // namespace lumo
