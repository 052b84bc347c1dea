/*
 * Shows the wait for a photo pack and leads to its cards once it is finished. A repeating timer
 * counts an estimate down while a document listener, set up by followPack, watches the pack named
 * by the shared PhotoChecker; packChanged turns what it hears into the ready or the failed state.
 * `ready_` and `failed_` decide what each appearance starts, and viewDidDisappear stops it all
 * again. showFinishedPack skips the wait for a pack known to be done.
 */
#include "Lumo/headshot/CreatingViewController.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/FaceModelDocuments.h"
#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/headshot/LaidOutGradient.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/headshot/ResultCardsViewController.h"
#include "Lumo/headshot/TakeLookViewController.h"
#include "Lumo/support/AlertHelper.h"

namespace lumo {

namespace {
// Gives null when the screen has gone, so each delayed callback tests the result before it touches
// anything.
std::shared_ptr<CreatingViewController> screenOf(const std::weak_ptr<kit::ViewController>& weak) {
    return std::dynamic_pointer_cast<CreatingViewController>(weak.lock());
}
} // namespace

// With 5 minutes the English text reads "Estimated time: 5 minutes"; the spaces belong to the
// localized pieces.
std::string CreatingViewController::estimatedTimeText(int minutes) {
    return kit::localized("Estimated time: ") + std::to_string(minutes) + kit::localized(" minutes");
}

void CreatingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    viewModel = std::make_shared<CreatingViewModel>();
    viewModel->delegate = std::dynamic_pointer_cast<CreatingViewController>(shared_from_this());
    loaderImage()->setImageNamed("creating_loader");
    titleLabel()->setNumberOfLines(0);
    subtitle()->setNumberOfLines(0);
    notifyButton()->onTap(kit::weakAction(*this, &CreatingViewController::notifyTapped));
    // Already true when showFinishedPack was called before the view loaded.
    if (ready_)
        showReady();
    else
        showWorking();
}

void CreatingViewController::showWorking() {
    // Needed when a new request arrives on a screen that was showing a finished pack.
    ready_ = false;
    titleLabel()->setText(kit::localized("We are working\non your photos"));
    subtitle()->setText(
        kit::localized("Don’t worry! The first time takes longer, the next\nwill take less than 1 minute!"));
    notifyButton()->setTitle(kit::localized("Notify Me When Ready"));
    // The tap is remembered in the user defaults, so the button stays hidden on later screens too.
    notifyButton()->setHidden(kit::UserDefaults::standard().boolForKey(DefaultsKeys::notifyTapped));
    timeLabel()->setText(kit::localized("Generating images..."));
}

void CreatingViewController::showReady() {
    ready_ = true;
    // A tick after this point would write over the time label that is emptied below.
    timer_.cancel();
    followDelay_.cancel();
    loaderImage()->stopSpinning();
    titleLabel()->setText(kit::localized("Your photos are ready"));
    subtitle()->setText(kit::localized("We’ve AI generated photos for you"));
    timeLabel()->setText("");
    notifyButton()->setTitle(kit::localized("Take a Look"));
    // Shown even if the notify tap had hidden it, since it now opens the cards.
    notifyButton()->setHidden(false);
}

void CreatingViewController::showFinishedPack(const std::string& modelId, const std::string& packId) {
    // takeLookTapped passes these two on to the cards, so they must name the finished pack.
    followedModelId_ = modelId;
    followedPackId_ = packId;
    // The person has just come from these cards: the button offers them, no sheet interrupts.
    readySheetShownFor_ = packId;
    // A finished pack has no estimate to load or store, so viewWillAppear must not settle one
    // later.
    counterSettled_ = true;
    ready_ = true;
    // Before loading, the flag alone is enough: viewDidLoad reads it and picks the ready texts.
    if (isViewLoaded()) showReady();
}

void CreatingViewController::prepareForSplashRoute(const SplashRoute& route) {
    openedAtLaunch = route.opensTrainingProgress();
    failedAtLaunch_ = route.packFailed;
}

void CreatingViewController::viewWillAppear(bool /*animated*/) {
    // Claimed at each appearance, because the checker has one delegate and other screens, such as
    // CheckedViewController, put themselves there.
    PhotoChecker::shared().delegate = std::dynamic_pointer_cast<CreatingViewController>(shared_from_this());
    if (ready_) {
        showReady();
        return;
    }
    // Done once per screen; otherwise coming back would reload or store the estimate again.
    if (!counterSettled_) {
        counterSettled_ = true;
        if (openedAtLaunch) {
            // Restored at launch: the minutes left when the app last counted them.
            const auto stored = kit::UserDefaults::standard().valueForKey(DefaultsKeys::counterCount);
            // A missing value or one of another type leaves the pointer null, and defaultCounter
            // is used.
            const auto* minutes = stored ? std::get_if<std::int64_t>(&*stored) : nullptr;
            counter = minutes ? int(*minutes) : defaultCounter;
        } else {
            // A new request's estimate replaces whatever an earlier one left.
            storeCounter();
        }
    }
    notifyButton()->setHidden(failed_ ||
                              kit::UserDefaults::standard().boolForKey(DefaultsKeys::notifyTapped));
    if (failed_) return;
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    foregroundObserver_ = kit::NotificationCenter::defaultCenter().observe(
        kit::applicationWillEnterForegroundNotification, [weak](const kit::Notification&) {
            auto self = screenOf(weak);
            if (!self || self->failed_ || self->ready_) return;
            // The countdown goes on from its present value: restarting begins a new interval and
            // subtracts nothing for the time away.
            self->startSpinning();
            self->startTimer();
        });
    startTimer();
}

void CreatingViewController::viewDidAppear(bool /*animated*/) {
    // The launch already knows the pack failed: say so at once rather than after the wait.
    if (failedAtLaunch_) {
        failedAtLaunch_ = false;
        // Left until the screen has appeared because it presents an alert over it.
        showFailure();
    }
    if (failed_ || ready_) return;
    startSpinning();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // A status report may call followPack before this delay is over; the second call then finds
    // the listener active and keeps it.
    followDelay_ = kit::afterDelay(followDelay, [weak] {
        if (auto self = screenOf(weak)) self->followPack();
    });
    addStandardGradientWhenLaidOut(notifyButton());
}

void CreatingViewController::viewDidDisappear(bool /*animated*/) {
    // Nothing runs for a screen that is not shown; it starts again when the screen comes back.
    timer_.cancel();
    foregroundObserver_.cancel();
    followDelay_.cancel();
    readySheetRetry_.cancel();
    // followPack checks whether this is active, so an unfinished pack gets a new listener after
    // the next appearance.
    snapshotRegistration_.cancel();
    loaderImage()->stopSpinning();
}

void CreatingViewController::startSpinning() {
    loaderImage()->startSpinning(loaderHalfTurn);
}

// --- Countdown ---

void CreatingViewController::startTimer() {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // Replacing the handle stops the timer that was running: one at a time.
    timer_ = kit::Timer::start(tickInterval, true, [weak] {
        if (auto self = screenOf(weak)) self->tick();
    });
}

void CreatingViewController::tick() {
    // Starting from 3, the ticks store and show 2 and then 1; the next reaches 0 and shows the
    // general text instead. The timer keeps running, but values below 1 are not stored, so a later
    // launch restores 1 at the lowest.
    --counter;
    if (counter < 1) {
        timeLabel()->setText(kit::localized("Generating images..."));
        return;
    }
    storeCounter();
    showCounter();
}

void CreatingViewController::showCounter() {
    timeLabel()->setText(estimatedTimeText(counter));
}

void CreatingViewController::storeCounter() {
    kit::UserDefaults::standard().setInteger(counter, DefaultsKeys::counterCount);
}

// --- Requests reported while this screen listens ---

void CreatingViewController::trainRequestStatusDidChange(TrainRequestStatus status) {
    if (status != TrainRequestStatus::success) return;
    if (ready_) {
        showWorking();
        startSpinning();
        // Started just for a screen that was ready, as showReady had cancelled the timer. A
        // waiting screen keeps the one from viewWillAppear.
        startTimer();
    }
    statusTrainig = status;
    // Set after showWorking, which writes the general text into the time label; showCounter then
    // replaces it with the new estimate.
    counter = trainingCounter;
    storeCounter();
    showCounter();
    followPack();
}

void CreatingViewController::packRequestStatusDidChange(PackRequestStatus status) {
    if (status != PackRequestStatus::success) return;
    if (ready_) {
        showWorking();
        startSpinning();
    }
    statusPackTrainig = status;
    counter = newPackCounter;
    storeCounter();
    showCounter();
    // Restarted even when a timer is running, so the new estimate gets a full first interval.
    startTimer();
    followPack();
}

// --- Following the pack ---

void CreatingViewController::followPack() {
    if (failed_) return;
    const auto uid = Backend::currentUid();
    auto client = Backend::client();
    // Without a signed-in user or a client there is no path to listen on; the screen just keeps
    // waiting.
    if (!uid || !client) return;
    kit::log("currentUserId: " + *uid);
    // The pack the last request created (or the launch found): never another pack of the model,
    // whose pictures would be shown as this request's result.
    const auto& checker = PhotoChecker::shared();
    const std::string modelId = checker.resultedModelId;
    const std::string packId = checker.resultedPackId;
    // Until the checker knows both ids there is nothing to follow. A later success report calls
    // this again.
    if (modelId.empty() || packId.empty()) return;
    // The same pack keeps its active listener; a different one gets a new listener below.
    if (snapshotRegistration_.isActive() && modelId == followedModelId_ && packId == followedPackId_) return;
    followedModelId_ = modelId;
    followedPackId_ = packId;
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto registration = client->addDocumentListener(
        FaceModelDocuments::packsCollection(*uid, modelId) + "/" + packId,
        [weak](cloud::Result<cloud::DocumentSnapshot> snapshot) {
            auto self = screenOf(weak);
            if (!self) return;
            if (!snapshot) {
                // A fetch error is not a failed pack: it is logged and the screen goes on waiting.
                kit::log("Error when fetching photoshoot: " + snapshot.error().description());
                return;
            }
            self->packChanged(snapshot.value());
        });
    // Ties the listener to the member: cancelling or replacing the subscription removes it. The
    // lambda is mutable because remove is called on its own copy of the registration.
    snapshotRegistration_ = kit::Subscription([registration]() mutable { registration.remove(); });
}

void CreatingViewController::packChanged(const cloud::DocumentSnapshot& pack) {
    // Failure is tested first. A document that is missing or unfinished changes nothing, and the
    // next snapshot is awaited.
    if (FaceModelDocuments::isPackFailed(pack)) {
        showFailure();
        return;
    }
    if (!pack.exists || !FaceModelDocuments::isPackFinished(pack)) return;
    // The listener stays active after this, so later changes come through here again;
    // presentReadySheet keeps the sheet from showing twice.
    showReady();
    presentReadySheet();
}

void CreatingViewController::presentReadySheet() {
    // Once per pack, however often its document changes or the screen comes back.
    if (followedPackId_.empty() || readySheetShownFor_ == followedPackId_) return;
    // Something else is presented over this screen, so the sheet tries again after a pause, as
    // often as needed. The pack is not marked as shown until the sheet can go up.
    if (presentedViewController()) {
        std::weak_ptr<kit::ViewController> weak = weak_from_this();
        readySheetRetry_ = kit::afterDelay(readySheetRetry, [weak] {
            if (auto self = screenOf(weak)) self->presentReadySheet();
        });
        return;
    }
    auto sheet = kit::ScreenRegistry::shared().instantiate<TakeLookViewController>(Screens::takeLook);
    sheet->delegate = std::dynamic_pointer_cast<CreatingViewController>(shared_from_this());
    readySheetShownFor_ = followedPackId_;
    present(sheet, true);
}

void CreatingViewController::takeLookTapped() {
    // Copied by value, so the setup closure does not depend on this screen.
    const std::string modelId = followedModelId_;
    const std::string packId = followedPackId_;
    push<ResultCardsViewController>(Screens::resultCards,
                                    [modelId, packId](ResultCardsViewController& cards) {
                                        cards.modelId = modelId;
                                        cards.packId = packId;
                                    });
}

void CreatingViewController::showFailure() {
    if (failed_) return;
    // Nothing here clears it again: later appearances start no timer and followPack returns at
    // once. The check above also keeps a second report from raising a second alert.
    failed_ = true;
    timer_.cancel();
    followDelay_.cancel();
    readySheetRetry_.cancel();
    snapshotRegistration_.cancel();
    loaderImage()->stopSpinning();
    titleLabel()->setText(kit::localized("Something went wrong"));
    timeLabel()->setText("");
    subtitle()->setText(kit::localized("We couldn't create your photos. Please try again."));
    notifyButton()->setHidden(true);
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    AlertHelper::showAlert(shared_from_this(), kit::localized("Something went wrong"),
                           kit::localized("We couldn't create your photos. Please try again."),
                           kit::AlertStyle::alert, {AlertButtonType::OK}, [weak](AlertButtonType) {
                               auto self = screenOf(weak);
                               auto stack = self ? self->navigationController() : nullptr;
                               // Popped just when this screen is on top; otherwise the call would
                               // remove whichever screen is.
                               if (stack && stack->topViewController() == self)
                                   stack->popViewController(true);
                           });
}

// --- Notify me ---

void CreatingViewController::notifyTapped() {
    // One button serves both states: it opens the cards when the pack is ready and asks for a
    // notification before that.
    if (ready_) {
        takeLookTapped();
        return;
    }
    // The status arrives through a callback, so the view model is held weakly and may be gone by
    // then.
    std::weak_ptr<CreatingViewModel> model = viewModel;
    if (auto notifications = kit::Services::current().notifications) {
        notifications->getStatus([model](kit::NotificationAuthorizationStatus status) {
            if (auto target = model.lock()) target->handleNotificationSettings(status);
        });
    }
    // Remembered at the tap, without waiting for the authorization status or depending on what it
    // is.
    kit::UserDefaults::standard().setBool(true, DefaultsKeys::notifyTapped);
    notifyButton()->setHidden(true);
}

void CreatingViewController::showNotificationConfirmation(const std::string& title,
                                                          const std::string& message) {
    NotificationSettingsHandler::presentConfirmation(shared_from_this(), title, message);
}

} // namespace lumo
