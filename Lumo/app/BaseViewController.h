#pragma once

#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/ViewController.h"

#include <functional>

namespace lumo {

// The common base of the app's screens: a progress overlay and the shared navigation actions.
class BaseViewController : public kit::ViewController {
  public:
    using kit::ViewController::ViewController;
    explicit BaseViewController(kit::ScreenName name) : kit::ViewController(name) {}

    void viewDidLoad() override;

    // Shows or removes the progress overlay; callable from any thread.
    void showLoading(bool loading);
    // Pushes the settings screen on this screen's stack (nothing without a stack).
    void openSettings();
    // Pushes the wait screen (for pictures) on this screen's stack (nothing without a stack).
    void openGenerating();

    // Makes the named screen, lets `prepare` set it up, and pushes it (animated) on this screen's
    // stack. Answers the screen when it was pushed; none without a stack, without such a screen,
    // or while another push is still coming in (a double tap opens one screen).
    std::shared_ptr<kit::ViewController> push(kit::ScreenName name,
                                              const std::function<void(kit::ViewController&)>& prepare = {});
    // The same for a screen that must be of class T (another class is a packaging fault).
    template <typename T>
    std::shared_ptr<T> push(kit::ScreenName name, const std::function<void(T&)>& prepare) {
        auto pushed = push(name, [&prepare](kit::ViewController& screen) {
            auto* typed = dynamic_cast<T*>(&screen);
            if (typed && prepare) prepare(*typed);
        });
        return std::dynamic_pointer_cast<T>(pushed);
    }

    [[nodiscard]] std::shared_ptr<kit::ProgressOverlay> progressOverlay() {
        return outlet<kit::ProgressOverlay>("progressOverlay");
    }
};

} // namespace lumo
