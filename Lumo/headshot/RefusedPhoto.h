#pragma once

#include "Lumo/headshot/AssetModel.h"

#include <string>

namespace lumo {

// A photo of the selection that the check did not use, and why: people who lose one of their
// selfies want to know which one and what to pick instead.
struct RefusedPhoto {
    enum class Reason {
        noFace,        // no face found (or none usable)
        multipleFaces, // two or more faces
        unreadable,    // the picture could not be read or squared
        notUploaded    // checked fine, but the upload failed
    };

    AssetModel photo;
    Reason reason = Reason::noFace;

    // What the person reads under the photo.
    [[nodiscard]] static std::string reasonText(Reason reason);
};

} // namespace lumo
