#pragma once

#include "Lumo/headshot/GenderTypes.h"

namespace lumo {

// The gender screen's state: the gender chosen, male until the user taps one.
class SelectGenderViewModel {
  public:
    GenderTypes selectedGender = GenderTypes::male;
};

} // namespace lumo
