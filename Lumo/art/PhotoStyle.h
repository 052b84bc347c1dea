#pragma once

#include "Lumo/art/AIModels.h"
#include "Lumo/art/DiffusionType.h"
#include "Lumo/art/NamedPicture.h"
#include "Lumo/art/promptType.h"

#include <string>

namespace lumo {

// A picture style: its text is appended to the user's prompt and its model picks the backend model.
struct PhotoStyle {
    Picture styleImage;
    std::string styleName;
    std::string stylePrompt;
    promptType styleType = promptType::art;
    AIModels modelType = AIModels::openJourney;
    DiffusionType selectedDiffusion = DiffusionType::stable;

    // Pictures compare as objects (pointer identity), the rest by value.
    friend bool operator==(const PhotoStyle&, const PhotoStyle&) = default;
};

} // namespace lumo
