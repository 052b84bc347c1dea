/*
 * Brings this class's ways of opening a screen together in pushIf, which makes the screen by name,
 * lets the caller set it up and only then pushes it. Every early exit there answers null, so
 * callers can tell whether a screen was opened.
 */
#include "Lumo/app/BaseViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/app/ScreenNames.h"

namespace lumo {

void BaseViewController::viewDidLoad() {
    // An indicator without a caption, hidden until needed.
    progressOverlay()->hide();
}

void BaseViewController::showLoading(bool loading) {
    // The queued block holds only a weak reference, so a waiting request neither keeps a closed
    // screen alive nor touches a destroyed one.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    kit::MainQueue::main().async([weak, loading] {
        auto self = std::dynamic_pointer_cast<BaseViewController>(weak.lock());
        if (!self) return;
        if (loading)
            self->progressOverlay()->show();
        else
            self->progressOverlay()->hide();
    });
}

std::shared_ptr<kit::ViewController>
BaseViewController::push(kit::ScreenName name, const std::function<void(kit::ViewController&)>& prepare) {
    // Capturing `prepare` by reference works because pushIf calls this lambda before it returns
    // and does not keep it.
    return pushIf(name, [&prepare](kit::ViewController& screen) {
        if (prepare) prepare(screen);
        return true;
    });
}

std::shared_ptr<kit::ViewController>
BaseViewController::pushIf(kit::ScreenName name, const std::function<bool(kit::ViewController&)>& prepare) {
    auto navigation = navigationController();
    if (!navigation) return nullptr;
    // Tested before the screen is made, so a second tap builds nothing and never runs `prepare`.
    if (navigation->isTransitioning()) return nullptr;
    auto screen = kit::ScreenRegistry::shared().instantiate(name);
    if (!screen) {
        kit::log("No screen registered for " + std::string(name.scene));
        return nullptr;
    }
    if (!prepare(*screen)) {
        kit::log("The screen " + std::string(name.scene) + " does not take what it was opened with");
        return nullptr;
    }
    // A push the stack refuses also answers null, though `prepare` has already run by then.
    return navigation->pushViewController(screen, true) ? screen : nullptr;
}

void BaseViewController::openSettings() {
    push(Screens::settings);
}

// The wait screen opens for pictures unless told otherwise, which is its own default.
void BaseViewController::openGenerating() {
    push(Screens::generating);
}

} // namespace lumo
