#include "Lumo/art/ArtScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/art/DetailViewController.h"

namespace lumo {

void registerArtScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<DetailViewController>();
}

} // namespace lumo
