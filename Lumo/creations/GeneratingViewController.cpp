/*
 * Runs the wait for a picture or a video. Loading sets the texts for the page type, starts the
 * looping animation and sends the request, straight to PhotoGenerator for a picture and through
 * the view model for a video. Answers come back on two paths: handleOutput opens a picture's
 * result or offers a retry, and videoRequestFinished acts only on a failure. The page type must be
 * set before the screen loads. Delayed and asynchronous callbacks hold their target weakly, so one
 * that outlives it does nothing.
 */
#include "Lumo/creations/GeneratingViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/Window.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/LoopingVideo.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/backend/QueuePosition.h"
#include "Lumo/support/AlertHelper.h"

#include <random>

namespace lumo {

namespace {

constexpr const char* kLayerName = "videoPlayerLayer";

std::string replacingEveryHash(std::string text, const std::string& number) {
    // The search goes on behind the inserted number, so text just put in is not scanned again. A
    // text without # comes back unchanged.
    for (auto at = text.find('#'); at != std::string::npos; at = text.find('#', at + number.size()))
        text.replace(at, 1, number);
    return text;
}

} // namespace

std::vector<int> GeneratingViewController::makeQueueCount() {
    std::vector<int> counts;
    // Both ends are included, which gives 21 positions, from 5 to 25.
    for (int position = 5; position <= 25; ++position)
        counts.push_back(position);
    return counts;
}

void GeneratingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = std::static_pointer_cast<GeneratingViewController>(shared_from_this());
    viewModel = std::make_shared<GeneratingViewModel>();
    // The view model's link back is weak: the screen owns the model, and a strong link would keep
    // both alive.
    viewModel->delegate = self;

    // C1 to C5: what the screen says, by what it waits for.
    titleLabel()->setText(kit::localized("Generating"));
    desclabel()->setNumberOfLines(0);
    auto window = kit::Window::key();
    double height = window ? window->size().height : view().bounds().size.height;
    // A height of 699 gives a distance of 28, and 700 already gives 58.
    videoViewTopConstrait()->setConstant(height < compactScreenHeight ? 28 : 58);
    if (comingPageType == PageType::video) {
        // A video can be left to finish without this screen, so closing and "Notify Me" are
        // offered and the queue position is not.
        closeButton()->setHidden(false);
        queLabel()->setHidden(true);
        desclabel()->setText(kit::localized(
            "It may take few minutes to generate an AI video. You can find your video in My Arts page."));
        actionButton()->setHidden(false);
        actionButton()->setTitle(kit::localized("Notify Me"));
        actionButton()->setImageName("");
    } else {
        // A picture wait shows neither button; the screen moves on by itself with the result or
        // the failure alert.
        closeButton()->setHidden(true);
        actionButton()->setHidden(true);
        queLabel()->setHidden(false);
        desclabel()->setText(
            kit::localized("It may take up to few minutes for you to\nreceive an AI-generated image."));
    }
    closeButton()->setImageName("close_icon");
    closeButton()->onTap(kit::weakAction(*this, &GeneratingViewController::closeButtonTapped));
    actionButton()->onTap(kit::weakAction(*this, &GeneratingViewController::actionButtonTapped));
    // C6: the gradient takes the button's size, known once the layout has run.
    std::weak_ptr<GeneratingViewController> weak = self;
    kit::MainQueue::main().async([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        auto button = screen->actionButton();
        // The check for an existing gradient keeps a second one from being stacked on the button.
        if (button->gradientLayers().empty()) addStandardGradient(*button);
    });

    // V1 to V3: the animation; without its resource the screen works without it.
    if (auto file = looping::bundledVideo("generating")) {
        looping::start(*file, *videoView(), kLayerName, videoPlayerLayer, queuePlayer);
        // Remembers that an animation was started; willEnterForeground hands over the layer only
        // when this is set.
        playerLooper = true;
    }

    if (comingPageType == PageType::video) {
        showQueuePosition(std::nullopt); // set, though not shown
        viewModel->generateVideo();
    } else {
        // Asked before the request goes, so that the requests counted are those ahead of it.
        QueuePosition::fetch("imageGenerator", [weak](std::optional<int> ahead) {
            if (auto screen = weak.lock()) screen->showQueuePosition(ahead);
        });
        PhotoGenerator::shared().generate();
    }
}

int GeneratingViewController::queuePosition(std::optional<int> requestsAhead,
                                            const std::vector<int>& fallbackPositions) {
    // The count leaves out the user's own request, so 3 ahead makes position 4 and 0 ahead makes
    // position 1.
    if (requestsAhead) return *requestsAhead + 1;
    if (fallbackPositions.empty()) return 0;
    // One engine serves the whole run and is seeded on first use, so calls continue one random
    // sequence.
    static std::mt19937 engine{std::random_device{}()};
    // Both bounds are inclusive, hence the size minus one. The empty list has to be handled before
    // this, as 0 - 1 would wrap round to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, fallbackPositions.size() - 1);
    return fallbackPositions[pick(engine)];
}

void GeneratingViewController::showQueuePosition(std::optional<int> requestsAhead) {
    // The text is localized first and the number put in afterwards, so a translation may place the
    // # anywhere.
    queLabel()->setText(replacingEveryHash(kit::localized("Position in queue: #"),
                                           std::to_string(queuePosition(requestsAhead, queueCount))));
}

void GeneratingViewController::viewWillAppear(bool /*animated*/) {
    // Taken at each appearance, not just at loading, so the generator's output comes here again
    // after another screen had the delegate's place.
    PhotoGenerator::shared().delegate =
        std::static_pointer_cast<GeneratingViewController>(shared_from_this());
    // V4: once per appearance; they go when the screen does (viewDidDisappear).
    appearanceObservers_.clear();
    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // One closure serves both events below: a return to the foreground and the clip reaching its
    // end each resume the animation.
    auto resume = [weak](const kit::Notification&) {
        if (auto screen = std::dynamic_pointer_cast<GeneratingViewController>(weak.lock()))
            screen->willEnterForeground();
    };
    appearanceObservers_ += center.observe(kit::applicationWillEnterForegroundNotification, resume);
    appearanceObservers_ += center.observe(kit::playerItemDidPlayToEndTimeNotification, resume);
    // Called by hand so that the animation is fitted to the video view at each appearance.
    viewDidLayoutSubviews();
}

void GeneratingViewController::viewDidDisappear(bool /*animated*/) {
    appearanceObservers_.clear();
}

void GeneratingViewController::viewDidLayoutSubviews() {
    looping::fit(videoPlayerLayer, *videoView());
}

void GeneratingViewController::willEnterForeground() {
    // The layer is passed as null when no bundled clip was found and nothing was started.
    looping::resume(playerLooper ? videoPlayerLayer : nullptr, queuePlayer);
}

void GeneratingViewController::closeButtonTapped() {
    // Going back to the root tells the generator nothing, so a video request already sent is left
    // as it is.
    if (auto stack = navigationController()) stack->popToRootViewController(true);
}

void GeneratingViewController::actionButtonTapped() {
    // The button is hidden while a picture is awaited; this keeps a call without effect there too.
    if (comingPageType != PageType::video) return;
    auto notifications = kit::Services::current().notifications;
    if (!notifications) return;
    // The settings answer may come on another queue; the view model takes it from there.
    std::weak_ptr<GeneratingViewModel> model = viewModel;
    notifications->getStatus([model](kit::NotificationAuthorizationStatus status) {
        // An answer that comes after the view model is gone is dropped.
        if (auto target = model.lock()) target->handleNotificationSettings(status);
    });
}

void GeneratingViewController::handleOutput(const PhotoGeneratorOutput& output) {
    using Kind = PhotoGeneratorOutput::Kind;
    switch (output.kind) {
    case Kind::didGenerateImage:
        showResult(output.promptItem, output.result);
        break;
    case Kind::didFailToGenerateImage: {
        std::weak_ptr<kit::ViewController> weak = weak_from_this();
        // The alert is built and shown on the main queue, whichever queue the failure was reported
        // from.
        kit::MainQueue::main().async([weak] {
            auto screen = std::dynamic_pointer_cast<GeneratingViewController>(weak.lock());
            if (!screen) return;
            auto alert = std::make_shared<kit::AlertController>(
                kit::localized("Error"), kit::localized("Error while processing photo. Please try again"),
                kit::AlertStyle::alert);
            alert->addAction({kit::localized("Try Again"), kit::AlertActionStyle::defaultStyle,
                              [weak](const kit::AlertAction&) {
                                  auto shown =
                                      std::dynamic_pointer_cast<GeneratingViewController>(weak.lock());
                                  if (!shown) return;
                                  shown->pendingPop_ = kit::afterDelay(failurePopDelay, [weak] {
                                      auto target =
                                          std::dynamic_pointer_cast<GeneratingViewController>(weak.lock());
                                      if (!target) return;
                                      auto stack = target->navigationController();
                                      // Pops only while this screen is still on top. Otherwise the
                                      // pop would take away whatever was opened over it in the 0.3
                                      // seconds since the tap.
                                      if (stack && stack->topViewController() == target)
                                          stack->popViewController(true);
                                  });
                              }});
            screen->present(alert, true);
        });
        break;
    }
    // The remaining kinds need no step from this screen and are only logged.
    case Kind::promptDidChange:
        kit::log("promptDidChange");
        break;
    case Kind::didGenerateUpscale:
        kit::log("didGenerateUpscale");
        break;
    case Kind::didSelectStyle:
        kit::log("didSelectStyle");
        break;
    }
}

void GeneratingViewController::showResult(const std::optional<MyPhotoPrompt>& promptItem,
                                          const std::optional<Result>& result) {
    auto stack = navigationController();
    // Without a navigation stack there is nowhere to open the result.
    if (!stack) return;
    if (stack->isTransitioning()) {
        // Just past the end of the transition, not a whole one later: the result comes in as soon
        // as the navigation takes it.
        std::weak_ptr<kit::ViewController> weak = weak_from_this();
        // Calls showResult again instead of opening directly, so the transition is checked once
        // more and a new one is waited for as well. With 0.2 seconds left, the next try comes
        // after 0.201. The prompt and result are captured by value, because the caller's
        // references may be gone by then.
        pendingResult_ = kit::afterDelay(stack->transitionTimeLeft() + 0.001, [weak, promptItem, result] {
            if (auto screen = std::dynamic_pointer_cast<GeneratingViewController>(weak.lock()))
                screen->showResult(promptItem, result);
        });
        return;
    }
    open(Screens::result, ResultInput{.photoPrompt = promptItem, .result = result});
}

void GeneratingViewController::videoRequestFinished(bool failed) {
    if (!failed) return; // queued: the screen stays, with "Notify Me"
    // After a failure there is no video to be notified about, so "Notify Me" goes.
    actionButton()->setHidden(true);
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    AlertHelper::showAlert(shared_from_this(), kit::localized("Error"),
                           kit::localized("Error while processing video. Please try again"),
                           kit::AlertStyle::alert, {AlertButtonType::TryAgain}, [weak](AlertButtonType) {
                               // "Try Again" for a video returns to the root screen, while the
                               // picture alert goes back a single screen.
                               auto screen = weak.lock();
                               if (!screen) return;
                               if (auto stack = screen->navigationController())
                                   stack->popToRootViewController(true);
                           });
}

void GeneratingViewController::showNotificationConfirmation(const std::string& title,
                                                            const std::string& message) {
    NotificationSettingsHandler::presentConfirmation(shared_from_this(), title, message);
}

} // namespace lumo
