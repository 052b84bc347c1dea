#pragma once

#include "Lumo/support/SettingsItems.h"
#include "Lumo/support/SettingsViewModelDelegate.h"

#include <memory>
#include <vector>

namespace lumo {

// The settings rows and what choosing each one does.
class SettingsViewModel {
  public:
    // Builds the rows. Every row's icon must be in the asset catalogue: a missing one is a
    // packaging fault and stops the process.
    explicit SettingsViewModel(std::weak_ptr<SettingsViewModelDelegate> delegate = {});

    std::weak_ptr<SettingsViewModelDelegate> delegate;
    std::vector<SettingsItems> settingsArray;

    // Tells the delegate what the row at `index` asks for (nothing outside the list).
    void didSelectRow(int index);
    // The action of a row kind, with the configured addresses.
    [[nodiscard]] static SettingsViewModelOutput outputFor(SettingsType type);
};

} // namespace lumo
