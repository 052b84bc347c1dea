/*
 * Declares the gender screen: its outlets, the two looks a side can have, and the tap handlers.
 * The female and male handlers differ just in the value they hand to `genderTapped`, so the choice
 * is handled in one place. The view model is made when the view loads, which must come before a
 * tap is handled.
 */
#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/headshot/GenderTypes.h"
#include "Lumo/headshot/SelectGenderViewModel.h"

#include <memory>

namespace lumo {

// Female or male: a tap chooses and goes on to the model images. Layout "SelectGender"; outlets
// `backButton`, `titleLabel`, `descLabel`, `femaleView`, `maleView` (each with its picture,
// `femaleImage`, `maleImage`, and its marker, `femaleSelectedImage`, `maleSelectedImage`).
class SelectGenderViewController : public BaseViewController {
  public:
    static constexpr kit::ScreenName screenName = Screens::selectGender;
    static constexpr const char* selectedMarker = "gender_selected";
    static constexpr const char* notSelectedMarker = "gender_not_selected";
    // In 8-bit terms about 102, 50, 255 for the chosen side; the other side's gray of 0.094 is
    // about 24 of 255.
    [[nodiscard]] static kit::Color selectedBackground() { return {0.4, 0.196, 1.0, 1.0}; }
    [[nodiscard]] static kit::Color otherBackground() { return kit::Color::gray(0.094); }

    SelectGenderViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> backButton() { return outlet<kit::Button>("backButton"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::View> femaleView() { return outlet<kit::View>("femaleView"); }
    [[nodiscard]] std::shared_ptr<kit::View> maleView() { return outlet<kit::View>("maleView"); }
    [[nodiscard]] std::shared_ptr<kit::ImageView> femaleImage() {
        return outlet<kit::ImageView>("femaleImage");
    }
    [[nodiscard]] std::shared_ptr<kit::ImageView> maleImage() { return outlet<kit::ImageView>("maleImage"); }
    [[nodiscard]] std::shared_ptr<kit::ImageView> femaleSelectedImage() {
        return outlet<kit::ImageView>("femaleSelectedImage");
    }
    [[nodiscard]] std::shared_ptr<kit::ImageView> maleSelectedImage() {
        return outlet<kit::ImageView>("maleSelectedImage");
    }

    // Null until `viewDidLoad` creates it; `genderTapped` uses it without a check.
    std::shared_ptr<SelectGenderViewModel> viewModel;

    void viewDidLoad() override;
    // Safe to repeat with the same gender: both sides are repainted on each call, so no earlier
    // choice has to be remembered.
    void genderTapped(GenderTypes gender);
    void femaleTapped() { genderTapped(GenderTypes::female); }
    void maleTapped() { genderTapped(GenderTypes::male); }
    void backTapped();

  private:
    // True from the first tap until the queued push runs; taps in between still change the gender
    // but queue no further push.
    bool pushPending_ = false;
};

} // namespace lumo
