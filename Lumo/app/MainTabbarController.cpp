/*
 * Builds the tab bar's contents when its view loads: one navigation stack per entry of
 * Screens::tabs, then the bar's colours, pictures and titles. The starting tab has to be chosen
 * before loading, which is what make() is for.
 */
#include "Lumo/app/MainTabbarController.h"

#include "Kit/Foundation/Color.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"

namespace lumo {

std::shared_ptr<MainTabbarController> MainTabbarController::make(Tab tab) {
    auto bar = kit::ScreenRegistry::shared().instantiate<MainTabbarController>(screenName);
    // Must be set before the view loads, because viewDidLoad reads it only while building the
    // tabs.
    bar->initialTab = tab;
    return bar;
}

void MainTabbarController::viewDidLoad() {
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);

    // Tabs that are already there are kept, and initialTab is then not applied.
    if (viewControllers().empty()) {
        std::vector<std::shared_ptr<kit::ViewController>> tabs;
        for (auto name : Screens::tabs) {
            auto screen = kit::ScreenRegistry::shared().instantiate(name);
            // A feature whose screen is not built yet shows an empty page under its title.
            if (!screen) screen = std::make_shared<kit::ViewController>("EmptyTab");
            auto stack = kit::NavigationController::withRoot(screen);
            stack->setNavigationBarHidden(true);
            tabs.push_back(stack);
        }
        setViewControllers(std::move(tabs), initialTab);
    }

    appearance.translucent = true;
    appearance.hasBackgroundImage = false;
    appearance.barTintColor = kit::Color::clear();
    appearance.tintColor = kit::Color::white();
    appearance.selectedImageTintColor = kit::namedColorOrWhite("diffuison_selected");
    appearance.unselectedItemTintColor = kit::Color{0.43, 0.43, 0.43, 1};
    // Titles and pictures match Screens::tabs by position: index 2 gives "My Arts" and its picture
    // to myArtsTab. Reordering one list means reordering the others and the Tab enum.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i < items().size()) items()[i].imageName = std::string(images[i]);
        setItemTitle(i, std::string(titles[i]));
    }
}

} // namespace lumo
