#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/app/SplashRouteDestination.h"
#include "Lumo/backend/Model.h"
#include "Lumo/headshot/CreatingViewModel.h"
#include "Lumo/headshot/PhotoCheckerDelegate.h"
#include "Lumo/headshot/TakeLookViewControllerDelegate.h"

#include <optional>
#include <string>

namespace cloud {
struct DocumentSnapshot;
}

namespace lumo {

// While a face model trains or a pack renders: a spinning loader, a countdown of the minutes
// estimated, "Notify Me When Ready", and the ready sheet once the pack the request created is
// finished. Layout "Creating"; outlets `loaderImage`, `titleLabel`, `timeLabel`, `subtitle`,
// `notifyButton`.
class CreatingViewController : public BaseViewController,
                               public PhotoCheckerDelegate,
                               public CreatingViewModelDelegate,
                               public TakeLookViewControllerDelegate,
                               public SplashRouteDestination {
  public:
    static constexpr kit::ScreenName screenName = Screens::creating;
    // The countdown moves once a minute.
    static constexpr double tickInterval = 60;
    // The pack is followed this long after the screen shows.
    static constexpr double followDelay = 5;
    // The loader turns half a circle in this many seconds.
    static constexpr double loaderHalfTurn = 2.0;
    // Minutes when nobody said otherwise, after a training request and after a new-pack request.
    static constexpr int defaultCounter = 5;
    static constexpr int trainingCounter = 45;
    static constexpr int newPackCounter = 5;
    // While something else is presented (an alert), the ready sheet waits this long before trying again.
    static constexpr double readySheetRetry = 1.0;

    CreatingViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::ImageView> loaderImage() {
        return outlet<kit::ImageView>("loaderImage");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> timeLabel() { return outlet<kit::Label>("timeLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> subtitle() { return outlet<kit::Label>("subtitle"); }
    [[nodiscard]] std::shared_ptr<kit::Button> notifyButton() { return outlet<kit::Button>("notifyButton"); }

    // Minutes left. The opener's value stands; only a screen restored at launch takes the stored one.
    int counter = defaultCounter;
    // Set when the launch restores this screen for work that was already running.
    bool openedAtLaunch = false;
    std::shared_ptr<CreatingViewModel> viewModel;
    std::optional<TrainRequestStatus> statusTrainig;
    std::optional<PackRequestStatus> statusPackTrainig;
    std::optional<Model> currentModel;

    // "Estimated time: 45 minutes".
    [[nodiscard]] static std::string estimatedTimeText(int minutes);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void notifyTapped();

    // The pack this screen follows (model and pack ids); empty until it follows one.
    [[nodiscard]] const std::string& followedModelId() const { return followedModelId_; }
    [[nodiscard]] const std::string& followedPackId() const { return followedPackId_; }
    [[nodiscard]] bool showsFailure() const { return failed_; }
    // The pack is finished: the screen says so and its button opens the cards, whether or not the
    // ready sheet was seen (it can be swiped away, and the cards can fail to load).
    [[nodiscard]] bool showsReady() const { return ready_; }
    // Opens the screen on a pack already known to be finished, offering its cards at once.
    void showFinishedPack(const std::string& modelId, const std::string& packId);

    void prepareForSplashRoute(const SplashRoute& route) override;
    void trainRequestStatusDidChange(TrainRequestStatus status) override;
    void packRequestStatusDidChange(PackRequestStatus status) override;
    void showNotificationConfirmation(const std::string& title, const std::string& message) override;
    void takeLookTapped() override;

  private:
    void startTimer();
    void tick();
    void showCounter();
    void storeCounter();
    void startSpinning();
    // Follows the pack the photo checker last asked for (or the launch found).
    void followPack();
    void packChanged(const cloud::DocumentSnapshot& pack);
    void presentReadySheet();
    void showReady();
    void showWorking();
    void showFailure();

    bool counterSettled_ = false;
    bool failedAtLaunch_ = false;
    bool failed_ = false;
    bool ready_ = false;
    std::string followedModelId_;
    std::string followedPackId_;
    std::string readySheetShownFor_;
    kit::Subscription timer_;
    kit::Subscription foregroundObserver_;
    kit::Subscription followDelay_;
    kit::Subscription readySheetRetry_;
    // The pack's listener (the document-database registration, removed when this goes).
    kit::Subscription snapshotRegistration_;
};

} // namespace lumo
