/*
 * Receives what a chosen settings row asks for; the view model holds it weakly.
 */
#pragma once

#include "Lumo/support/SettingsViewModelOutput.h"

namespace lumo {

class SettingsViewModelDelegate {
  public:
    virtual ~SettingsViewModelDelegate() = default;
    virtual void handleOutput(const SettingsViewModelOutput& output) = 0;
};

} // namespace lumo
