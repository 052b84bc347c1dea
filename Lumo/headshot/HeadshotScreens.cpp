#include "Lumo/headshot/HeadshotScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/headshot/HeadshotViewController.h"

namespace lumo {

void registerHeadshotScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<HeadshotViewController>();
    // The same home is the "Realistic AI" tab's screen.
    registry.registerScreen(Screens::headshotTab, [] { return std::make_shared<HeadshotViewController>(); });
}

} // namespace lumo
