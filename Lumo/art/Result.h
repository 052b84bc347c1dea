#pragma once

#include <string>

namespace lumo {

// A picture request's reply: the address of the produced picture (empty in upscaled records).
struct Result {
    std::string resultImage;

    friend bool operator==(const Result&, const Result&) = default;
};

} // namespace lumo
