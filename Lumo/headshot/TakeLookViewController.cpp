/*
 * Sets up the sheet that announces finished photos and passes its button tap on to the delegate.
 * The constructor fixes the sheet's style and height, loading fills the outlets, and the gradient
 * is added once the sheet has appeared. A tap dismisses the sheet first and tells the delegate
 * from the dismissal's completion.
 */
#include "Lumo/headshot/TakeLookViewController.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Lumo/headshot/LaidOutGradient.h"

namespace lumo {

TakeLookViewController::TakeLookViewController() : BaseViewController(screenName) {
    modalPresentationStyle = kit::ModalPresentationStyle::pageSheet;
    sheetPresentation = kit::SheetPresentation{{kit::SheetDetent::custom(sheetHeight)}, true, 24};
}

void TakeLookViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view().setBackgroundColor(kit::namedColor("cardBackground").value_or(kit::Color::black()));
    coverView()->setClipsToBounds(true);
    topImage()->setImageNamed("ready_photos_image");
    titleLabel()->setText(kit::localized("Your photos are ready"));
    descLabel()->setText(kit::localized("We’ve AI generated photos for you"));
    takeLookButton()->setTitle(kit::localized("Take a Look"));
    takeLookButton()->onTap(kit::weakAction(*this, &TakeLookViewController::takeLookButtonTapped));
}

void TakeLookViewController::viewDidAppear(bool /*animated*/) {
    addStandardGradientWhenLaidOut(takeLookButton());
}

void TakeLookViewController::takeLookButtonTapped() {
    // A second tap during the dismissal would otherwise dismiss again and notify the delegate
    // twice.
    if (leaving_) return;
    leaving_ = true;
    // A weak copy lets the completion work without touching this sheet, and skips the call if the
    // delegate is gone.
    std::weak_ptr<TakeLookViewControllerDelegate> target = delegate;
    dismiss(true, [target] {
        if (auto screen = target.lock()) screen->takeLookTapped();
    });
}

} // namespace lumo
