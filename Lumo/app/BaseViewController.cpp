#include "Lumo/app/BaseViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/app/ScreenNames.h"

namespace lumo {

void BaseViewController::viewDidLoad() {
    // An indicator without a caption, hidden until needed.
    progressOverlay()->hide();
}

void BaseViewController::showLoading(bool loading) {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    kit::MainQueue::main().async([weak, loading] {
        auto self = std::dynamic_pointer_cast<BaseViewController>(weak.lock());
        if (!self) return;
        if (loading) self->progressOverlay()->show();
        else self->progressOverlay()->hide();
    });
}

void BaseViewController::pushScreen(std::string_view layout, std::string_view scene) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto screen = kit::ScreenRegistry::shared().instantiate(std::string(layout), std::string(scene));
    if (!screen) return;
    navigation->pushViewController(screen, true);
}

void BaseViewController::openSettings() { pushScreen(Screens::settings.layout, Screens::settings.scene); }

// The wait screen opens for pictures unless told otherwise, which is its own default.
void BaseViewController::openGenerating() { pushScreen(Screens::generating.layout, Screens::generating.scene); }

} // namespace lumo
