#pragma once

#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/ViewController.h"
#include "Lumo/app/ScreenInputs.h"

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
    // Opens a screen of another feature by its name, handing it its input (ScreenInputs.h). A
    // screen that does not take this input is a packaging fault: logged, and nothing is pushed.
    template <typename Input>
    std::shared_ptr<kit::ViewController> open(kit::ScreenName name, const Input& input) {
        return pushIf(name, [&input](kit::ViewController& screen) {
            auto* receiver = dynamic_cast<TakesInput<Input>*>(&screen);
            if (receiver) receiver->take(input);
            return receiver != nullptr;
        });
    }

    [[nodiscard]] std::shared_ptr<kit::ProgressOverlay> progressOverlay() {
        return outlet<kit::ProgressOverlay>("progressOverlay");
    }

  private:
    // push(), where `prepare` may refuse the screen it was given (answers false): nothing is pushed.
    std::shared_ptr<kit::ViewController> pushIf(kit::ScreenName name,
                                                const std::function<bool(kit::ViewController&)>& prepare);
};

} // namespace lumo
