#include "Lumo/art/ArtScreens.h"

#include "Kit/UI/ScreenRegistry.h"

namespace lumo {

void registerArtScreens() {
    // This folder's screens register here as they are built.
}

} // namespace lumo
