#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/app/SplashRouteDestination.h"
#include "Lumo/headshot/PhotoCheckerDelegate.h"

namespace lumo {

// After the last card: another pack with the same model image, or a different style. Layout
// "Checked"; outlets `settingsButton`, `titleLabel`, `descLabel`, `topImage`, `styleLabel`,
// `generateButton`, `tryView`.
class CheckedViewController : public BaseViewController,
                              public PhotoCheckerDelegate,
                              public SplashRouteDestination {
  public:
    static constexpr kit::ScreenName screenName = Screens::checked;
    static constexpr const char* defaultPicture = "discover_image_1";
    static constexpr int newPackCounter = 5;

    CheckedViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> settingsButton() {
        return outlet<kit::Button>("settingsButton");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::ImageView> topImage() { return outlet<kit::ImageView>("topImage"); }
    [[nodiscard]] std::shared_ptr<kit::Label> styleLabel() { return outlet<kit::Label>("styleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> generateButton() {
        return outlet<kit::Button>("generateButton");
    }
    [[nodiscard]] std::shared_ptr<kit::View> tryView() { return outlet<kit::View>("tryView"); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void generateTapped();
    void tryDifferentStyleTapped();
    void settingsTapped() { openSettings(); }

    // Nothing to take from the route: the checker already knows the model.
    void prepareForSplashRoute(const SplashRoute&) override {}
    void packRequestStatusDidChange(PackRequestStatus status) override;

  private:
    void roundTopImage();
    // The model-image screen, for a new pack of the user's model.
    void openCatalogue();

    bool requesting_ = false;
};

} // namespace lumo
