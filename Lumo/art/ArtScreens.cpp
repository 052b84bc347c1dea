/*
 * Adds the photo and detail screen classes to the shared registry, from which screens are created
 * by name.
 */
#include "Lumo/art/ArtScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/art/DetailViewController.h"
#include "Lumo/art/PhotoViewController.h"

namespace lumo {

void registerArtScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<PhotoViewController>();
    registry.registerScreen<DetailViewController>();
}

} // namespace lumo
