/*
 * Fills the detail screen from the values its input left in the members, then acts on three
 * buttons. Loading sets the texts, picture and tap handlers, queues the button's gradient and, on
 * video pages, starts the looping video; layout passes refit that video. Generate hands the shown
 * prompt to the shared generator that matches the page type and opens the generating screen with
 * that same type.
 */
#include "Lumo/art/DetailViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/LoopingVideo.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/support/AlertHelper.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

void DetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    (void)containerView(); // made now, like every outlet
    // Clipping is what makes the corner radius cut the video, which plays in a child view.
    videoView()->setClipsToBounds(true);
    videoView()->setCornerRadius(20);
    if (discoverImage && *discoverImage)
        exampleImage()->setImageNamed((*discoverImage)->name);
    else
        exampleImage()->clearImage();
    textView()->setText(discoverText.value_or(""));
    textView()->setEditable(false);
    textView()->setMaximumNumberOfLines(3);
    generateButton()->setTitle(kit::localized("Generate"));
    closeButton()->setImageName("close_icon");
    copyButton()->setImageName("copy_icon");
    closeButton()->onTap(kit::weakAction(*this, &DetailViewController::closeButtonTapped));
    copyButton()->onTap(kit::weakAction(*this, &DetailViewController::copyButtonTapped));
    generateButton()->onTap(kit::weakAction(*this, &DetailViewController::generateButtonTapped));

    // The queued block holds a weak pointer, so a screen dismissed before it runs is neither kept
    // alive nor touched.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    kit::MainQueue::main().async([weak] {
        auto screen = std::dynamic_pointer_cast<DetailViewController>(weak.lock());
        if (!screen) return;
        auto button = screen->generateButton();
        // Testing for existing layers keeps a second gradient from being stacked on the first.
        if (button->gradientLayers().empty()) addStandardGradient(*button);
    });

    // The example video; a name the package lacks leaves the area empty.
    if (camePageType == PageType::video && videoUrl) {
        if (auto file = looping::bundledVideo(*videoUrl)) {
            looping::start(*file, *videoView(), "videoPlayerLayer", videoPlayerLayer, queuePlayer);
            playerLooper = true;
        }
    }
}

// Runs on photo pages too, where no video was started; the video layer exists from construction,
// so the pointer passed here is set either way.
void DetailViewController::viewDidLayoutSubviews() {
    looping::fit(videoPlayerLayer, *videoView());
}

void DetailViewController::closeButtonTapped() {
    if (auto stack = navigationController()) stack->popViewController(true);
}

void DetailViewController::copyButtonTapped() {
    if (auto pasteboard = kit::Services::current().pasteboard) pasteboard->setString(textView()->text());
    showSimpleAlert(*this, kit::localized("Copied to clipboard"), "");
}

// The prompt must reach the generator before the next screen opens. The text view is not editable,
// so its text is still the one set while loading.
void DetailViewController::generateButtonTapped() {
    const auto text = textView()->text();
    if (camePageType == PageType::video)
        VideoGenerator::shared().setCurrentUserPrompt(text);
    else
        PhotoGenerator::shared().updatePrompt(text);
    const auto page = camePageType;
    open(Screens::generating, GeneratingInput{page});
}

} // namespace lumo
