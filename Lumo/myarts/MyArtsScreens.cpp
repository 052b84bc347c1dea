/*
 * Makes the My Arts screen class known to the shared screen registry.
 */
#include "Lumo/myarts/MyArtsScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/myarts/MyArtsViewController.h"

namespace lumo {

void registerMyArtsScreens() {
    kit::ScreenRegistry::shared().registerScreen<MyArtsViewController>();
}

} // namespace lumo
