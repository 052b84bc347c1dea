#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/Services/Bitmap.h"
#include "Kit/Services/MediaPlayer.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/creations/TrySheetViewControllerDelegate.h"
#include "Lumo/video/VideoPack.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The "Try Again" sheet: the current picture or video and "Generate Again". Layout "TrySheet";
// outlets `resultImage`, `titleLabel`, `subTitle`, `generateAgainButton`, `videoView` (a video
// plays in its child `playerLayer`).
class TrySheetViewController : public BaseViewController {
  public:
    static constexpr kit::ScreenName screenName = Screens::trySheet;
    TrySheetViewController() : BaseViewController(screenName) {}

    // The sheet's height when presented.
    static constexpr double sheetHeight = 524;

    [[nodiscard]] std::shared_ptr<kit::ImageView> resultImage() {
        return outlet<kit::ImageView>("resultImage");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> subTitle() { return outlet<kit::Label>("subTitle"); }
    [[nodiscard]] std::shared_ptr<kit::Button> generateAgainButton() {
        return outlet<kit::Button>("generateAgainButton");
    }
    [[nodiscard]] std::shared_ptr<kit::View> videoView() { return outlet<kit::View>("videoView"); }

    // Set by the opener: the picture (camePhotoPage true) or the video.
    std::shared_ptr<const kit::Bitmap> image;
    std::optional<VideoPack> tryVideoItem;
    bool camePhotoPage = true;

    bool looper = false;
    std::shared_ptr<kit::MediaPlayer> queuePlayer;
    std::optional<std::string> playerItem;
    std::shared_ptr<kit::VideoView> playerLayer;

    std::weak_ptr<TrySheetViewControllerDelegate> delegate;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews();
    void willEnterForeground();

    void generateAgainButtonTapped();

  private:
    void play(const std::string& source);

    kit::SubscriptionBag appearanceObservers_;
    bool generateRequested_ = false;
};

} // namespace lumo
