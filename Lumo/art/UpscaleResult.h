#pragma once

#include "Lumo/art/Upscale.h"

namespace lumo {

// The "upscale" reply: {"body": {"resultImage": address}}.
struct UpscaleResult {
    Upscale body;

    friend bool operator==(const UpscaleResult&, const UpscaleResult&) = default;
};

} // namespace lumo
