#pragma once

#include "Kit/UI/ImageView.h"
#include "Kit/UI/ViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/app/SplashViewModel.h"

#include <memory>

namespace lumo {

// The launch screen: shows the application picture while its view model decides where to go,
// then opens that screen. Layout "Splash"; outlet `appImage`.
class SplashViewController : public kit::ViewController, public SplashViewModelDelegate {
  public:
    // How long the picture takes to fade in; the shell animates "alpha" over "alphaAnimationDuration".
    static constexpr double fadeInDuration = 2.0;

    static constexpr kit::ScreenName screenName = Screens::splash;
    SplashViewController() : kit::ViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::ImageView> appImage() { return outlet<kit::ImageView>("appImage"); }
    std::shared_ptr<SplashViewModel> viewModel;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void navigate(const SplashRoute& route) override;

  private:
    bool started_ = false;
};

} // namespace lumo
