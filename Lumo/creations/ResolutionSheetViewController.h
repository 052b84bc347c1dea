#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/creations/ResolutionViewControllerDelegate.h"

#include <array>
#include <memory>

namespace lumo {

// The sheet where the user picks an upscale factor and confirms "Upscale". Layout
// "ResolutionSheet"; outlets `titleLabel`, `descLabel`, `sizeTitle`, `upscaleButton`, the option
// buttons `firstButton`, `secondButton`, `thirdButton` and their markers `firstSizeView`,
// `secondSizeView`, `thirdSizeView`.
class ResolutionSheetViewController : public BaseViewController {
  public:
    static constexpr kit::ScreenName screenName = Screens::resolutionSheet;
    ResolutionSheetViewController() : BaseViewController(screenName) {}

    // The sheet's height when presented.
    static constexpr double sheetHeight = 341;
    // The factor of each option, in order.
    static constexpr std::array<int, 3> scales{2, 4, 8};

    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> sizeTitle() { return outlet<kit::Label>("sizeTitle"); }
    [[nodiscard]] std::shared_ptr<kit::Button> upscaleButton() {
        return outlet<kit::Button>("upscaleButton");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> firstButton() { return outlet<kit::Button>("firstButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> secondButton() { return outlet<kit::Button>("secondButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> thirdButton() { return outlet<kit::Button>("thirdButton"); }
    [[nodiscard]] std::shared_ptr<kit::View> firstSizeView() { return outlet<kit::View>("firstSizeView"); }
    [[nodiscard]] std::shared_ptr<kit::View> secondSizeView() { return outlet<kit::View>("secondSizeView"); }
    [[nodiscard]] std::shared_ptr<kit::View> thirdSizeView() { return outlet<kit::View>("thirdSizeView"); }

    std::weak_ptr<ResolutionViewControllerDelegate> delegate;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews();

    void firstButtonTapped() { choose(0); }
    void secondButtonTapped() { choose(1); }
    void thirdButtonTapped() { choose(2); }
    void upscaleButtonTapped();

    // The marked option (0 to 2).
    [[nodiscard]] std::size_t markedOption() const { return marked_; }

  private:
    void choose(std::size_t option);
    void mark(std::size_t option);

    std::size_t marked_ = 0;
    bool upscaleRequested_ = false;
};

} // namespace lumo
