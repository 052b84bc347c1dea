/*
 * Registers the launch screen and the tab bar with the shared registry, so that both can later be
 * made by name.
 */
#include "Lumo/app/AppScreens.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/app/MainTabbarController.h"
#include "Lumo/app/SplashViewController.h"

namespace lumo {

void registerAppScreens() {
    auto& registry = kit::ScreenRegistry::shared();
    registry.registerScreen<SplashViewController>();
    registry.registerScreen<MainTabbarController>();
}

} // namespace lumo
