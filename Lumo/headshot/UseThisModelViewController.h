/*
 * Declares the confirmation sheet for one picked model image. The presenter sets `selectedModel`
 * before the view loads and `delegate` before the user confirms. The answer carries no data, so
 * the delegate has to know for itself which model was picked.
 */
#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/headshot/PickCategoryModel.h"
#include "Lumo/headshot/UseThisModelViewControllerDelegate.h"

#include <optional>

namespace lumo {

// The sheet that shows the picked model image large before the request goes. Layout
// "UseThisModel"; outlets `closeButton`, `selectedModelImage`, `titleLabel`, `useModelButton`.
class UseThisModelViewController : public BaseViewController {
  public:
    static constexpr kit::ScreenName screenName = Screens::useThisModel;
    static constexpr double pictureCornerRadius = 24;

    UseThisModelViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> closeButton() { return outlet<kit::Button>("closeButton"); }
    [[nodiscard]] std::shared_ptr<kit::ImageView> selectedModelImage() {
        return outlet<kit::ImageView>("selectedModelImage");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> useModelButton() {
        return outlet<kit::Button>("useModelButton");
    }

    // Weak, so the sheet doesn't own the screen it reports to.
    std::weak_ptr<UseThisModelViewControllerDelegate> delegate;
    // May be empty: the sheet still loads, with an empty picture address.
    std::optional<PickCategoryModel> selectedModel;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void closeTapped();
    void useModelTapped();

  private:
    // Set by whichever button is tapped first and not reset, so each sheet object is dismissed by
    // its buttons once.
    bool leaving_ = false;
};

} // namespace lumo
