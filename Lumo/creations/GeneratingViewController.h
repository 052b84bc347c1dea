#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/Services/MediaPlayer.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/LayoutConstraint.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/PageType.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/art/PhotoGeneratorDelegate.h"
#include "Lumo/creations/GeneratingViewModel.h"

#include <memory>
#include <optional>
#include <vector>

namespace lumo {

// The wait screen, pushed whenever the user starts a creation: it starts the request itself,
// loops the "generating" animation and then opens the result (pictures) or stays as the
// confirmation that the video is queued, with "Notify Me" (videos). Layout "Generating"; outlets
// `closeButton`, `titleLabel`, `desclabel`, `queLabel`, `videoView` (the animation plays in its
// child `videoPlayerLayer`), `actionButton`, `videoViewTopConstrait`.
class GeneratingViewController : public BaseViewController,
                                 public GeneratingViewModelDelegate,
                                 public PhotoGeneratorDelegate,
                                 public TakesInput<GeneratingInput> {
  public:
    static constexpr kit::ScreenName screenName = Screens::generating;
    GeneratingViewController() : BaseViewController(screenName) {}

    // Seconds between "Try Again" on the picture failure alert and going back.
    static constexpr double failurePopDelay = 0.3;
    // Screens lower than this get the animation closer to the top.
    static constexpr double compactScreenHeight = 700;

    [[nodiscard]] std::shared_ptr<kit::Button> closeButton() { return outlet<kit::Button>("closeButton"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> desclabel() { return outlet<kit::Label>("desclabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> queLabel() { return outlet<kit::Label>("queLabel"); }
    [[nodiscard]] std::shared_ptr<kit::View> videoView() { return outlet<kit::View>("videoView"); }
    [[nodiscard]] std::shared_ptr<kit::Button> actionButton() { return outlet<kit::Button>("actionButton"); }
    [[nodiscard]] std::shared_ptr<kit::LayoutConstraint> videoViewTopConstrait() {
        return outlet<kit::LayoutConstraint>("videoViewTopConstrait");
    }

    // Set by the opener before the screen loads.
    PageType comingPageType = PageType::photo;
    void take(const GeneratingInput& input) override { comingPageType = input.comingPageType; }
    // The positions the queue label may show when the backend tells none.
    std::vector<int> queueCount = makeQueueCount();
    std::shared_ptr<kit::MediaPlayer> queuePlayer;
    bool playerLooper = false;
    std::shared_ptr<kit::VideoView> videoPlayerLayer = std::make_shared<kit::VideoView>();
    std::shared_ptr<GeneratingViewModel> viewModel;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews();

    void closeButtonTapped();
    void actionButtonTapped();
    void willEnterForeground();

    // The position "Position in queue: #" shows: one more than the requests the backend says are
    // ahead, or one of `fallbackPositions` drawn at random when it says nothing.
    [[nodiscard]] static int queuePosition(std::optional<int> requestsAhead,
                                           const std::vector<int>& fallbackPositions);
    void showQueuePosition(std::optional<int> requestsAhead);

    void handleOutput(const PhotoGeneratorOutput& output) override;
    void videoRequestFinished(bool failed) override;
    void showNotificationConfirmation(const std::string& title, const std::string& message) override;

  private:
    static std::vector<int> makeQueueCount();
    // Opens the result screen; a picture that is ready while this screen is still coming in
    // waits for the transition to end (and no longer) instead of being lost.
    void showResult(const std::optional<MyPhotoPrompt>& promptItem, const std::optional<Result>& result);

    kit::SubscriptionBag appearanceObservers_;
    kit::Subscription pendingPop_;
    kit::Subscription pendingResult_;
};

} // namespace lumo
