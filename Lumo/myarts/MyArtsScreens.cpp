#include "Lumo/myarts/MyArtsScreens.h"

#include "Kit/UI/ScreenRegistry.h"

namespace lumo {

void registerMyArtsScreens() {
    // This folder's screens register here as they are built.
}

} // namespace lumo
