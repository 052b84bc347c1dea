#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/Services/MediaPlayer.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/LayoutConstraint.h"
#include "Kit/UI/TextView.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ResultPageType.h"
#include "Lumo/app/ResultViewControllerDelegate.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/art/Result.h"
#include "Lumo/art/UpscaleResult.h"
#include "Lumo/creations/ResolutionViewControllerDelegate.h"
#include "Lumo/creations/ResultViewModel.h"
#include "Lumo/creations/ResultViewModelDelegate.h"
#include "Lumo/creations/TrySheetViewControllerDelegate.h"
#include "Lumo/video/VideoPack.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// Shows one creation (a fresh or upscaled picture, or a picture or video from My Arts) with its
// actions: save, share, copy the prompt, delete (My Arts), HD, recreate, like and dislike.
// Layout "Result"; outlets `resultImage`, `userPrompt`, `hdButton`, `recreateButton`,
// `downloadButton`, `copyButton`, `shareButton` (share, or delete in My Arts), `closeButton`,
// `likeView` with `likeButton` and `dislikeButton`, `textContainerViewTopConstrait`,
// `containerView` (a video plays in its child `playerLayer`).
//
// Opened with a `ResultInput` (ScreenInputs.h), which says which opener sets what.
class ResultViewController : public BaseViewController,
                             public ResultViewModelDelegate,
                             public TrySheetViewControllerDelegate,
                             public ResolutionViewControllerDelegate,
                             public TakesInput<ResultInput> {
  public:
    static constexpr kit::ScreenName screenName = Screens::result;
    ResultViewController();
    ~ResultViewController() override;

    [[nodiscard]] std::shared_ptr<kit::ImageView> resultImage() {
        return outlet<kit::ImageView>("resultImage");
    }
    [[nodiscard]] std::shared_ptr<kit::TextView> userPrompt() { return outlet<kit::TextView>("userPrompt"); }
    [[nodiscard]] std::shared_ptr<kit::Button> hdButton() { return outlet<kit::Button>("hdButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> recreateButton() {
        return outlet<kit::Button>("recreateButton");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> downloadButton() {
        return outlet<kit::Button>("downloadButton");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> copyButton() { return outlet<kit::Button>("copyButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> shareButton() { return outlet<kit::Button>("shareButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> closeButton() { return outlet<kit::Button>("closeButton"); }
    [[nodiscard]] std::shared_ptr<kit::View> likeView() { return outlet<kit::View>("likeView"); }
    [[nodiscard]] std::shared_ptr<kit::Button> likeButton() { return outlet<kit::Button>("likeButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> dislikeButton() {
        return outlet<kit::Button>("dislikeButton");
    }
    [[nodiscard]] std::shared_ptr<kit::LayoutConstraint> textContainerViewTopConstrait() {
        return outlet<kit::LayoutConstraint>("textContainerViewTopConstrait");
    }
    [[nodiscard]] std::shared_ptr<kit::View> containerView() { return outlet<kit::View>("containerView"); }

    // What is shown, set by the opener.
    std::optional<MyPhotoPrompt> photoPrompt;
    std::optional<Result> result;
    std::optional<UpscaleResult> upscaledResult; // kept, not shown
    ResultPageType camePageType = ResultPageType::generating;
    std::optional<VideoPack> videoItem;
    std::weak_ptr<ResultViewControllerDelegate> delegate;
    void take(const ResultInput& input) override {
        photoPrompt = input.photoPrompt;
        result = input.result;
        upscaledResult = input.upscaledResult;
        camePageType = input.camePageType;
        videoItem = input.videoItem;
        delegate = input.delegate;
    }

    // The looping video player (My Arts videos).
    bool looper = false;
    std::shared_ptr<kit::MediaPlayer> queuePlayer;
    std::optional<std::string> playerItem;
    std::shared_ptr<kit::VideoView> playerLayer;

    std::shared_ptr<ResultViewModel> viewModel;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews();

    void hdButtonTapped();
    void recreateButtonTapped();
    void downloadButtonTapped();
    void copyButtonTapped();
    void shareButtonTapped();
    void closeButtonTapped();
    void likeButtonTapped();
    void dislikeButtonTapped();
    void willEnterForeground();

    void generateAgain() override;
    void startUpscale() override;

    void showMessage(const std::string& title, const std::string& message) override;
    void showLoading(bool loading) override;
    void presentShareSheet(const MyPhotoPrompt& photo) override;
    void creationDeleted() override;

  private:
    kit::Subscription layoutPass_;
    void configure();
    void openTrySheet();
    void applyRated();
    kit::SubscriptionBag appearanceObservers_;
};

} // namespace lumo
