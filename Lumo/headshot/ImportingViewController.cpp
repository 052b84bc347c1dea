/*
 * Runs the shared photo checker from a sheet and reports one outcome to the screen that opened it:
 * accepted, rejected or cancelled. Appearing first registers this sheet as the checker's delegate
 * and then starts the check, so results have somewhere to go. Progress updates the count; a failed
 * run shows an alert before leaving. Each way out ends in finish, whose flag lets the first
 * outcome win.
 */
#include "Lumo/headshot/ImportingViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/BlurView.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/support/AlertHelper.h"

#include <cstdio>

namespace lumo {

ImportingViewController::ImportingViewController() : BaseViewController(screenName) {
    // A sheet over the grid that only Cancel ends: a swipe would leave the check running with
    // nobody to report to.
    modalPresentationStyle = kit::ModalPresentationStyle::pageSheet;
    // The custom detent gives the sheet its fixed height.
    sheetPresentation = kit::SheetPresentation{{kit::SheetDetent::custom(sheetHeight)}, false, 24};
    isModalInPresentation = true;
}

std::string ImportingViewController::progressText(int done, int total) {
    char count[16];
    // Sixteen bytes hold any 32-bit int with its sign and terminator. The padding is a minimum, so
    // 3 gives "03" and 112 stays "112".
    std::snprintf(count, sizeof count, "%02d", done);
    return std::string(count) + "/" + std::to_string(total);
}

std::string ImportingViewController::rejectionTitle(int invalidCount, int assetCount) {
    // A run can fail without refusing any photo, when too few uploads went through.
    if (invalidCount == 0)
        return kit::localized("Some of your photos could not be uploaded. Please check your internet "
                              "connection and try again.");
    // The refused count is used twice, as the number that failed and as the number to replace: 3
    // of 12 refused asks for 3 more.
    const std::string k = std::to_string(invalidCount);
    return kit::localized("It seems that ") + k + kit::localized(" out of ") + std::to_string(assetCount) +
           kit::localized(
               " photos you've chosen do not meet the requirements. The REASON being that there are "
               "either NO FACES detected or MULTIPLE FACES detected in a single image. Please select ") +
           k + kit::localized(" more photos.");
}

void ImportingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view().setBackgroundColor(kit::namedColor("cardBackground").value_or(kit::Color::black()));
    titleLabel()->setText(kit::localized("Importing photos"));
    descLabel()->setText(progressText(0, PhotoChecker::shared().assetCount));
    cancelButton()->setTitle(kit::localized("Cancel"));
    cancelButton()->onTap(kit::weakAction(*this, &ImportingViewController::cancelTapped));

    auto card = importView();
    card->setClipsToBounds(true);
    card->setCornerRadius(14);
    bool blurred = false;
    // The tag, not the child's name, tells whether the card already has its blur.
    for (const auto& [name, child] : card->children())
        if (child->tag() == blurTag) blurred = true;
    if (!blurred) {
        auto blur = std::make_shared<kit::BlurView>(kit::BlurStyle::dark);
        blur->setTag(blurTag);
        blur->setAlpha(1);
        card->addChild("blurView", blur);
    }
}

void ImportingViewController::viewWillAppear(bool /*animated*/) {
    // A sheet that has already reported must not take the checker's delegate back if it appears
    // again.
    if (finished_) return;
    PhotoChecker::shared().delegate = std::dynamic_pointer_cast<ImportingViewController>(shared_from_this());
}

void ImportingViewController::viewDidAppear(bool /*animated*/) {
    // Appearing again must not start a second run over the same selection.
    if (started_ || finished_) return;
    started_ = true;
    PhotoChecker::shared().checkNextPhoto();
}

void ImportingViewController::photoCheckDidAdvance(int index) {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // The total is read now rather than in the queued block, so the text keeps the total from the
    // moment of the report even if the selection is cleared meanwhile.
    const int total = PhotoChecker::shared().assetCount;
    kit::MainQueue::main().async([weak, index, total] {
        // The index counts from zero, so index 2 in a run of 12 shows "03/12".
        if (auto self = std::dynamic_pointer_cast<ImportingViewController>(weak.lock()))
            self->descLabel()->setText(progressText(index + 1, total));
    });
}

void ImportingViewController::photoCheckDidFinish(AssetCatalogStatus status, int invalidCount) {
    if (finished_) return;
    if (status == AssetCatalogStatus::valid) {
        finish(&ImportingViewControllerDelegate::importingDidAccept);
        return;
    }
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    kit::MainQueue::main().async([weak, invalidCount] {
        auto self = std::dynamic_pointer_cast<ImportingViewController>(weak.lock());
        // Checked again because Cancel may have ended the sheet while this block waited in the
        // queue; without it an alert could open over a closing sheet.
        if (self && !self->finished_) self->showRejection(invalidCount);
    });
}

void ImportingViewController::showRejection(int invalidCount) {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    AlertHelper::showAlert(
        shared_from_this(), rejectionTitle(invalidCount, PhotoChecker::shared().assetCount), "",
        kit::AlertStyle::alert, {AlertButtonType::OK}, [weak](AlertButtonType) {
            // Rejection is reported when the alert is answered, so the sheet stays up behind it
            // until then.
            if (auto self = std::dynamic_pointer_cast<ImportingViewController>(weak.lock()))
                self->finish(&ImportingViewControllerDelegate::importingDidReject);
        });
}

void ImportingViewController::cancelTapped() {
    if (finished_) return;
    // Stop listening first: a result that lands during the dismissal must not lead anywhere.
    auto& checker = PhotoChecker::shared();
    // The identity test leaves the delegate alone if another object has registered since.
    if (checker.delegate.lock().get() == this) checker.delegate.reset();
    // Cancelling also drops the chosen photos, whereas the other two outcomes leave the selection
    // as it is here.
    checker.clearSelection();
    finish(&ImportingViewControllerDelegate::importingDidCancel);
}

void ImportingViewController::finish(void (ImportingViewControllerDelegate::*report)()) {
    if (finished_) return;
    // Set before dismissing, so a result or tap that arrives during the animation is ignored.
    finished_ = true;
    auto& checker = PhotoChecker::shared();
    if (checker.delegate.lock().get() == this) checker.delegate.reset();
    // The callback captures the receiver weakly and not this sheet, so it can still report after
    // the sheet is destroyed, and skips the report if the receiver is gone.
    std::weak_ptr<ImportingViewControllerDelegate> target = delegate;
    dismiss(true, [target, report] {
        if (auto receiver = target.lock()) (receiver.get()->*report)();
    });
}

} // namespace lumo
