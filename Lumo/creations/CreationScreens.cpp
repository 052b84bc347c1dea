#include "Lumo/creations/CreationScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/creations/GeneratingViewController.h"
#include "Lumo/creations/ResultViewController.h"

namespace lumo {

void registerCreationScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<GeneratingViewController>();
    registry.registerScreen<ResultViewController>();
}

} // namespace lumo
