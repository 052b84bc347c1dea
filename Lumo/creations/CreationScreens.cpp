#include "Lumo/creations/CreationScreens.h"

#include "Kit/UI/ScreenRegistry.h"

namespace lumo {

void registerCreationScreens() {
    // This folder's screens register here as they are built.
}

} // namespace lumo
