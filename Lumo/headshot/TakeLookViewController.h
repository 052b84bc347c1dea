/*
 * Declares a sheet with one action, reported through a weakly held delegate. Whoever presents it
 * sets `delegate` before the tap, since the pointer is copied at that moment.
 */
#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/headshot/TakeLookViewControllerDelegate.h"

namespace lumo {

// The small "Your photos are ready" sheet over the progress screen. Layout "TakeLook"; outlets
// `coverView`, `topImage`, `titleLabel`, `descLabel`, `takeLookButton`.
class TakeLookViewController : public BaseViewController {
  public:
    static constexpr kit::ScreenName screenName = Screens::takeLook;
    static constexpr double sheetHeight = 420;

    TakeLookViewController();

    [[nodiscard]] std::shared_ptr<kit::View> coverView() { return outlet<kit::View>("coverView"); }
    [[nodiscard]] std::shared_ptr<kit::ImageView> topImage() { return outlet<kit::ImageView>("topImage"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> takeLookButton() {
        return outlet<kit::Button>("takeLookButton");
    }

    // Weak, so the sheet doesn't keep its delegate alive; with none set, the tap just closes the
    // sheet.
    std::weak_ptr<TakeLookViewControllerDelegate> delegate;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void takeLookButtonTapped();

  private:
    // Set by the first tap and not reset afterwards, so one sheet object reports at most once;
    // showing the sheet again takes a new object.
    bool leaving_ = false;
};

} // namespace lumo
