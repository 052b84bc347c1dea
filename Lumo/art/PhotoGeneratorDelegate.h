/*
 * Gives the photo generator one call through which its events reach a receiver.
 */
#pragma once

#include "Lumo/art/PhotoGeneratorOutput.h"

namespace lumo {

class PhotoGeneratorDelegate {
  public:
    virtual ~PhotoGeneratorDelegate() = default;
    virtual void handleOutput(const PhotoGeneratorOutput& output) = 0;
};

} // namespace lumo
