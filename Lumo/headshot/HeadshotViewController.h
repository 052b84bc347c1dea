#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"

namespace lumo {

// The "Realistic AI" home: a call to action that starts the selfie intake. Layout "Headshot";
// outlets `headerLabel`, `titleLabel`, `descLabel`, `generateButton`, `settingsButton` (a gear
// mark for a title) and `samplesView`, whose parts `sample1`...`sample6` are sample portraits
// standing for the results to come (the style thumbnails the app ships).
class HeadshotViewController : public BaseViewController {
  public:
    static constexpr kit::ScreenName screenName = Screens::headshot;
    HeadshotViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Label> headerLabel() { return outlet<kit::Label>("headerLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> generateButton() {
        return outlet<kit::Button>("generateButton");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> settingsButton() {
        return outlet<kit::Button>("settingsButton");
    }
    [[nodiscard]] std::shared_ptr<kit::View> samplesView() { return outlet<kit::View>("samplesView"); }

    static constexpr int sampleCount = 6;

    void viewDidLoad() override;
    // Pushes the photo guidelines screen.
    void generateTapped();
    void settingsTapped() { openSettings(); }
};

} // namespace lumo
