/*
 * Fills the retry sheet with the still picture or the video its opener chose, and passes a tap on
 * the button to the delegate after the sheet has been dismissed. viewDidLoad starts the video
 * through play; the notifications subscribed in viewWillAppear then resume it until
 * viewDidDisappear drops them. The opener must set camePhotoPage and the matching picture or video
 * before the view loads, because they are read just there.
 */
#include "Lumo/creations/TrySheetViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/UI/Action.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/LoopingVideo.h"

namespace lumo {

void TrySheetViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Every outlet exists from the start, whatever the sheet shows.
    (void)resultImage();
    (void)titleLabel();
    (void)subTitle();
    (void)videoView();
    generateAgainButton()->onTap(kit::weakAction(*this, &TrySheetViewController::generateAgainButtonTapped));
    if (camePhotoPage) {
        if (image) resultImage()->setBitmap(image);
    } else {
        // A video sheet without its video shows nothing at all.
        if (!tryVideoItem) return;
        if (auto source = looping::videoSource(*tryVideoItem)) play(*source);
    }
    titleLabel()->setText(kit::localized("Try Again"));
    subTitle()->setText(
        kit::localized("Don’t worry if you didn’t get the result you\nwant at the first attempt. "
                       "Simply tap Generate\nAgain to create a new AI Art."));
    subTitle()->setNumberOfLines(0);
    generateAgainButton()->setTitle(kit::localized("Generate Again"));
}

void TrySheetViewController::play(const std::string& source) {
    // The first call finds no layer and starts the video; with a layer in place the call resumes
    // it and ignores `source`.
    if (!playerLayer) {
        looping::start(source, *videoView(), "playerLayer", playerLayer, queuePlayer);
        looper = true;
        playerItem = source;
    } else {
        looping::resume(playerLayer, queuePlayer);
    }
}

void TrySheetViewController::viewWillAppear(bool /*animated*/) {
    // Cleared first, so that a repeated appearance does not leave two observers for one
    // notification.
    appearanceObservers_.clear();
    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto resume = [weak](const kit::Notification&) {
        if (auto screen = std::dynamic_pointer_cast<TrySheetViewController>(weak.lock()))
            screen->willEnterForeground();
    };
    appearanceObservers_ += center.observe(kit::applicationWillEnterForegroundNotification, resume);
    appearanceObservers_ += center.observe(kit::playerItemDidPlayToEndTimeNotification, resume);
}

void TrySheetViewController::viewDidAppear(bool /*animated*/) {
    viewDidLayoutSubviews();
}

void TrySheetViewController::viewDidDisappear(bool /*animated*/) {
    appearanceObservers_.clear();
}

void TrySheetViewController::viewDidLayoutSubviews() {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // Put off to a later turn of the main queue; the sheet may be gone by then, hence the weak
    // pointer.
    kit::MainQueue::main().async([weak] {
        auto screen = std::dynamic_pointer_cast<TrySheetViewController>(weak.lock());
        if (!screen) return;
        auto button = screen->generateAgainButton();
        // Layout runs many times, so this check keeps gradients from piling up on the button.
        if (button->gradientLayers().empty()) addStandardGradient(*button);
    });
    videoView()->setClipsToBounds(true);
    videoView()->setCornerRadius(20);
    looping::fit(playerLayer, *videoView());
}

void TrySheetViewController::willEnterForeground() {
    looping::resume(playerLayer, queuePlayer);
}

void TrySheetViewController::generateAgainButtonTapped() {
    // One generation per sheet, however often the button is tapped while it goes.
    if (generateRequested_) return;
    // Nothing sets this back: another generation needs a new sheet.
    generateRequested_ = true;
    std::weak_ptr<TrySheetViewControllerDelegate> target = delegate;
    dismiss(true, [target] {
        if (auto listener = target.lock()) listener->generateAgain();
    });
}

} // namespace lumo
