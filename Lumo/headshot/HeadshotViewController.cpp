#include "Lumo/headshot/HeadshotViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/app/ScreenNames.h"

namespace lumo {

void HeadshotViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    headerLabel()->setText(kit::localized("Realistic AI"));
    titleLabel()->setText(kit::localized("Generate your photos with"));
    descLabel()->setText(kit::localized("Realistic AI"));
    auto button = generateButton();
    button->setTitle(kit::localized("Generate My Photos"));

    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto screen = [weak] { return std::dynamic_pointer_cast<HeadshotViewController>(weak.lock()); };
    button->onTap([screen] {
        if (auto self = screen()) self->generateTapped();
    });
    settingsButton()->onTap([screen] {
        if (auto self = screen()) self->settingsTapped();
    });
    // The gradient takes the button's size, known once the layout has run.
    kit::MainQueue::main().async([screen] {
        auto self = screen();
        if (!self) return;
        auto target = self->generateButton();
        if (target->gradientLayers().empty()) addStandardGradient(*target);
    });
}

void HeadshotViewController::generateTapped() {
    auto stack = navigationController();
    if (!stack) return;
    auto next = kit::ScreenRegistry::shared().instantiate(std::string(Screens::headshotType.layout),
                                                          std::string(Screens::headshotType.scene));
    if (next) stack->pushViewController(next, true);
}

} // namespace lumo
