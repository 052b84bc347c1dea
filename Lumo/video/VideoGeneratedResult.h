#pragma once

#include <string>

namespace lumo {

// The "videoGenerator" reply; both keys are required, only the id is used.
struct VideoGeneratedResult {
    std::string videoId;
    std::string result;
};

} // namespace lumo
