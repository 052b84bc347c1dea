#pragma once

#include "Kit/Foundation/Identifiers.h"
#include "Lumo/art/Result.h"

#include <optional>
#include <string>

namespace lumo {

// One text-to-image creation kept in the creation history.
struct MyPhotoPrompt {
    std::string photoId;        // UUID text; also the name of the creation's folder
    std::string promptPhotoUrl; // absolute file URL of the creation's "PromptPhoto.jpg"
    std::string promptText;
    std::optional<Result> result;
    bool upscaled = false;
    std::optional<kit::SystemTime> createDate;

    friend bool operator==(const MyPhotoPrompt&, const MyPhotoPrompt&) = default;
};

} // namespace lumo
