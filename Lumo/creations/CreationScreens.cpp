/*
 * Makes five screens known to the shared screen registry, among them the wait screen and the
 * resolution sheet. Each is registered by its type alone, so no screen has to exist when this is
 * called.
 */
#include "Lumo/creations/CreationScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/creations/GeneratingViewController.h"
#include "Lumo/creations/ResolutionSheetViewController.h"
#include "Lumo/creations/ResultViewController.h"
#include "Lumo/creations/TrySheetViewController.h"
#include "Lumo/creations/UpscaleGeneratingViewController.h"

namespace lumo {

void registerCreationScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<GeneratingViewController>();
    registry.registerScreen<ResultViewController>();
    registry.registerScreen<ResolutionSheetViewController>();
    registry.registerScreen<UpscaleGeneratingViewController>();
    registry.registerScreen<TrySheetViewController>();
}

} // namespace lumo
