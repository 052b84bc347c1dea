#pragma once

#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/ViewController.h"

namespace lumo {

// The common base of the app's screens: a progress overlay and the two shared navigation actions.
class BaseViewController : public kit::ViewController {
public:
    using kit::ViewController::ViewController;
    [[nodiscard]] std::string className() const override { return "BaseViewController"; }

    void viewDidLoad() override;

    // Shows or removes the progress overlay; callable from any thread.
    void showLoading(bool loading);
    // Pushes the settings screen on this screen's stack (nothing without a stack).
    void openSettings();
    // Pushes the wait screen (for pictures) on this screen's stack (nothing without a stack).
    void openGenerating();

    [[nodiscard]] std::shared_ptr<kit::ProgressOverlay> progressOverlay() { return outlet<kit::ProgressOverlay>("progressOverlay"); }

private:
    void pushScreen(std::string_view layout, std::string_view scene);
};

} // namespace lumo
