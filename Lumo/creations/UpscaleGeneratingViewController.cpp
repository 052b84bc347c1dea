/*
 * Sends one upscale request to the shared photo generator, plays an animation during the wait and
 * turns the outcome into the result screen or an alert. viewWillAppear sends the request and
 * registers this screen as the generator's delegate, handleOutput receives the outputs, and
 * showResult waits until the navigation stack is free. The input must be set before the first
 * appearance, since the request reads it there.
 */
#include "Lumo/creations/UpscaleGeneratingViewController.h"

#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/LoopingVideo.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/support/AlertHelper.h"

namespace lumo {

void UpscaleGeneratingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    (void)videoView(); // made now, like every outlet
    titleLabel()->setText(kit::localized("Upscale"));
    descLabel()->setText(kit::localized("Your upscaled creation is almost\nready Please stand by..."));
    descLabel()->setNumberOfLines(0);
    // Without the bundled file playerLooper stays false and the screen shows its texts alone.
    if (auto file = looping::bundledVideo("generating")) {
        looping::start(*file, *videoView(), "videoPlayerLayer", videoPlayerLayer, queuePlayer);
        playerLooper = true;
    }
}

void UpscaleGeneratingViewController::viewWillAppear(bool /*animated*/) {
    appearanceObservers_.clear();
    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto resume = [weak](const kit::Notification&) {
        if (auto screen = std::dynamic_pointer_cast<UpscaleGeneratingViewController>(weak.lock()))
            screen->willEnterForeground();
    };
    appearanceObservers_ += center.observe(kit::applicationWillEnterForegroundNotification, resume);
    appearanceObservers_ += center.observe(kit::playerItemDidPlayToEndTimeNotification, resume);

    auto& generator = PhotoGenerator::shared();
    // The request goes once; coming back from the result screen must not send a second one.
    if (!upscaleStarted_) {
        upscaleStarted_ = true;
        generator.upscale(willUpscaleImage ? willUpscaleImage->resultImage : "", willUpscalePhotoId);
    }
    // Set again at each appearance, because the generator is shared and holds one delegate, which
    // another screen may have replaced.
    generator.delegate = std::static_pointer_cast<UpscaleGeneratingViewController>(shared_from_this());
    viewDidLayoutSubviews();
}

void UpscaleGeneratingViewController::viewDidDisappear(bool /*animated*/) {
    appearanceObservers_.clear();
}

void UpscaleGeneratingViewController::viewDidLayoutSubviews() {
    looping::fit(videoPlayerLayer, *videoView());
}

void UpscaleGeneratingViewController::willEnterForeground() {
    // The layer exists from construction, so a null check could not tell whether playback began;
    // playerLooper does.
    looping::resume(playerLooper ? videoPlayerLayer : nullptr, queuePlayer);
}

void UpscaleGeneratingViewController::showResult(const PhotoGeneratorOutput& output) {
    auto stack = navigationController();
    if (!stack) return;
    // A screen is not opened during a running transition. The call is repeated after one
    // transition's length, and again if the stack is still busy then.
    if (stack->isTransitioning()) {
        std::weak_ptr<kit::ViewController> weak = weak_from_this();
        // The output is copied into the closure because the caller's reference may not outlive the
        // delay.
        pendingResult_ = kit::afterDelay(kit::NavigationController::transitionDuration, [weak, output] {
            if (auto screen = std::dynamic_pointer_cast<UpscaleGeneratingViewController>(weak.lock()))
                screen->showResult(output);
        });
        return;
    }
    open(Screens::result, ResultInput{.photoPrompt = output.promptItem,
                                      .upscaledResult = output.upscaleResult,
                                      .camePageType = ResultPageType::upscale});
}

void UpscaleGeneratingViewController::handleOutput(const PhotoGeneratorOutput& output) {
    using Kind = PhotoGeneratorOutput::Kind;
    // Success and failure end the wait; the other kinds reach this screen because the generator
    // reports everything to its one delegate, and they are just logged.
    switch (output.kind) {
    case Kind::didGenerateUpscale:
        showResult(output);
        break;
    case Kind::didFailToGenerateImage: {
        std::weak_ptr<kit::ViewController> weak = weak_from_this();
        AlertHelper::showAlert(shared_from_this(), kit::localized("Error"),
                               kit::localized("Error while processing photo. Please try again"),
                               kit::AlertStyle::alert, {AlertButtonType::TryAgain}, [weak](AlertButtonType) {
                                   auto screen = weak.lock();
                                   if (!screen) return;
                                   // The button sends no new request from here: it returns to the
                                   // root screen, and upscaleStarted_ stays set for this one.
                                   if (auto stack = screen->navigationController())
                                       stack->popToRootViewController(true);
                               });
        break;
    }
    case Kind::didGenerateImage:
        kit::log("didGenerateImage");
        break;
    case Kind::promptDidChange:
        kit::log("promptDidChange");
        break;
    case Kind::didSelectStyle:
        kit::log("didSelectStyle");
        break;
    }
}

} // namespace lumo
