#pragma once

#include "Lumo/art/DiffusionModel.h"

namespace lumo {

// The art tab, as its diffusion row reaches it.
class DiffusionDelegate {
  public:
    virtual ~DiffusionDelegate() = default;
    // A family was chosen; it is shown only, never sent.
    virtual void diffusionSelected(const DiffusionModel& diffusion) = 0;
};

} // namespace lumo
