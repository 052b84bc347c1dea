/*
 * Shows the chosen model image large and asks the user to confirm it. Loading reads
 * `selectedModel` once for the picture; rounding the corners and adding the button gradient wait
 * until the sheet has appeared. Closing and confirming both dismiss the sheet, but just confirming
 * calls the delegate, from the dismissal's completion.
 */
#include "Lumo/headshot/UseThisModelViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/headshot/LaidOutGradient.h"
#include "Lumo/headshot/RemotePicture.h"

namespace lumo {

void UseThisModelViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view().setBackgroundColor(kit::namedColor("cardBackground").value_or(kit::Color::black()));
    closeButton()->setImageName("close_icon");
    auto picture = selectedModelImage();
    picture->setContentMode(kit::ContentMode::scaleAspectFill);
    // The picture is read here alone, so a `selectedModel` set after loading doesn't change what
    // is shown.
    RemotePicture::show(*picture, selectedModel ? selectedModel->imageUrl : "");
    titleLabel()->setText(
        kit::localized("We’ll use the style and composition of this\nphoto to create images of yourself"));
    titleLabel()->setNumberOfLines(0);
    useModelButton()->setTitle(kit::localized("Use this Model Image"));
    closeButton()->onTap(kit::weakAction(*this, &UseThisModelViewController::closeTapped));
    useModelButton()->onTap(kit::weakAction(*this, &UseThisModelViewController::useModelTapped));
}

void UseThisModelViewController::viewDidAppear(bool /*animated*/) {
    // Held weakly, so a sheet closed before the queued block runs is neither kept alive nor
    // touched.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // The corners take the size the layout gave.
    kit::MainQueue::main().async([weak] {
        if (auto self = std::dynamic_pointer_cast<UseThisModelViewController>(weak.lock()))
            roundCorners(*self->selectedModelImage(), kit::TopLeft | kit::TopRight, pictureCornerRadius);
    });
    addStandardGradientWhenLaidOut(useModelButton());
}

// Shares `leaving_` with `useModelTapped`, so the first of the two buttons wins: a confirm tapped
// after close sends nothing.
void UseThisModelViewController::closeTapped() {
    if (leaving_) return;
    leaving_ = true;
    dismiss(true);
}

void UseThisModelViewController::useModelTapped() {
    // A second tap while the sheet goes must not send a second request.
    if (leaving_) return;
    leaving_ = true;
    // Copied out so that the completion doesn't depend on this sheet; a delegate that is gone by
    // then is skipped.
    std::weak_ptr<UseThisModelViewControllerDelegate> target = delegate;
    dismiss(true, [target] {
        if (auto screen = target.lock()) screen->useThisModelConfirmed();
    });
}

} // namespace lumo
