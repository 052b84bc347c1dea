#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/Services/MediaPlayer.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/art/PhotoGeneratorDelegate.h"
#include "Lumo/art/Result.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The upscale wait: starts the photo generator's upscale once, loops the "generating" animation,
// and opens the result screen for the enlarged picture or reports the failure. Layout
// "UpscaleGenerating"; outlets `titleLabel`, `descLabel`, `videoView` (the animation plays in its
// child `videoPlayerLayer`).
class UpscaleGeneratingViewController : public BaseViewController,
                                        public PhotoGeneratorDelegate,
                                        public TakesInput<UpscaleInput> {
  public:
    static constexpr kit::ScreenName screenName = Screens::upscaleGenerating;
    UpscaleGeneratingViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::View> videoView() { return outlet<kit::View>("videoView"); }

    bool playerLooper = false;
    std::shared_ptr<kit::MediaPlayer> queuePlayer;
    std::shared_ptr<kit::VideoView> videoPlayerLayer = std::make_shared<kit::VideoView>();

    // Set by the opener: the picture to enlarge, and the creation the enlarged copy replaces.
    std::optional<Result> willUpscaleImage;
    std::optional<std::string> willUpscalePhotoId;
    void take(const UpscaleInput& input) override {
        willUpscaleImage = input.willUpscaleImage;
        willUpscalePhotoId = input.willUpscalePhotoId;
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews();
    void willEnterForeground();

    void handleOutput(const PhotoGeneratorOutput& output) override;

  private:
    // Opens the result screen, after the transition when this screen is still coming in.
    void showResult(const PhotoGeneratorOutput& output);

    kit::SubscriptionBag appearanceObservers_;
    kit::Subscription pendingResult_;
    bool upscaleStarted_ = false;
};

} // namespace lumo
