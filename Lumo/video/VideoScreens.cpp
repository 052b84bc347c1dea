#include "Lumo/video/VideoScreens.h"

#include "Kit/UI/ScreenRegistry.h"

namespace lumo {

void registerVideoScreens() {
    // This folder's screens register here as they are built.
}

} // namespace lumo
