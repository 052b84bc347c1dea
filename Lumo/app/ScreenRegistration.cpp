#include "Lumo/app/ScreenRegistration.h"

#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/app/MainTabbarController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/app/SplashViewController.h"
#include "Lumo/headshot/HeadshotViewController.h"
#include "Lumo/support/OnboardingViewController.h"

namespace lumo {

namespace {
template <typename T> void add(std::string_view layout, std::string_view scene) {
    kit::ScreenRegistry::shared().registerScreen(std::string(layout), std::string(scene),
                                                 [] { return std::make_shared<T>(); });
}
} // namespace

void registerScreens() {
    add<SplashViewController>("Main", "SplashViewController");
    add<MainTabbarController>("Main", "MainTabbarController");
    add<HeadshotViewController>("Main", Screens::headshot.scene);
    add<OnboardingViewController>(Screens::onboarding.layout, Screens::onboarding.scene);
    add<HeadshotViewController>(Screens::headshot.layout, Screens::headshot.scene);
}

} // namespace lumo
