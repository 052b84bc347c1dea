#include "Lumo/app/MainTabbarController.h"

#include "Kit/Foundation/Color.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"

namespace lumo {

void MainTabbarController::viewDidLoad() {
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);

    if (viewControllers().empty()) {
        std::vector<std::shared_ptr<kit::ViewController>> tabs;
        for (auto scene : tabScenes) {
            auto screen = kit::ScreenRegistry::shared().instantiate("Main", std::string(scene));
            // A feature whose screen is not built yet shows an empty page under its title.
            if (!screen) screen = std::make_shared<kit::ViewController>("EmptyTab");
            tabs.push_back(kit::NavigationController::withRoot(screen));
        }
        setViewControllers(std::move(tabs));
    }

    appearance.translucent = true;
    appearance.hasBackgroundImage = false;
    appearance.barTintColor = kit::Color::clear();
    appearance.tintColor = kit::Color::white();
    appearance.selectedImageTintColor = kit::namedColorOrWhite("diffuison_selected");
    appearance.unselectedItemTintColor = kit::Color{0.43, 0.43, 0.43, 1};
    for (std::size_t i = 0; i < titles.size(); ++i) setItemTitle(i, std::string(titles[i]));
}

} // namespace lumo
