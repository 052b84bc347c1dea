/*
 * Offers another pack for the stored default model, or the catalogue for a different style. A tap
 * on the generate button hands the model to the shared PhotoChecker and waits behind the progress
 * overlay; packRequestStatusDidChange ends the wait with an alert or with the creating screen.
 * `requesting_` marks that wait: while it is set further taps are ignored, and while it is clear
 * status reports are.
 */
#include "Lumo/headshot/CheckedViewController.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/UI/Action.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/LaidOutGradient.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/headshot/PickCategoryViewController.h"
#include "Lumo/headshot/RemotePicture.h"
#include "Lumo/support/AlertHelper.h"

namespace lumo {

void CheckedViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    titleLabel()->setText(kit::localized("You checked\nall the images!"));
    titleLabel()->setNumberOfLines(0);
    descLabel()->setText(kit::localized("Tap below to generate more with\nsame model image"));
    descLabel()->setNumberOfLines(0);
    styleLabel()->setText(kit::localized("Try a different style"));
    generateButton()->setTitle(kit::localized("Generate"));
    settingsButton()->setImageName("settings_icon");

    auto picture = topImage();
    picture->setContentMode(kit::ContentMode::scaleAspectFill);
    const auto first = kit::UserDefaults::standard().stringForKey(DefaultsKeys::firstDownloadPhoto);
    // A stored but empty string counts as missing, and the bundled picture is shown.
    if (first && !first->empty())
        RemotePicture::show(*picture, *first);
    else
        picture->setImageNamed(defaultPicture);

    auto other = tryView();
    other->setCornerRadius(16);
    other->setBorderWidth(1);
    other->setBorderColor(kit::Color::gray(0.96, 0.5));
    other->addTapGesture(kit::weakAction(*this, &CheckedViewController::tryDifferentStyleTapped));
    // The label gets its own gesture besides the frame's, so both lead to the catalogue.
    styleLabel()->addTapGesture(kit::weakAction(*this, &CheckedViewController::tryDifferentStyleTapped));
    generateButton()->onTap(kit::weakAction(*this, &CheckedViewController::generateTapped));
    settingsButton()->onTap(kit::weakAction(*this, &CheckedViewController::settingsTapped));
}

void CheckedViewController::viewWillAppear(bool /*animated*/) {
    roundTopImage();
}

void CheckedViewController::viewDidAppear(bool /*animated*/) {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // Rounded once more on a later turn of the main queue, when layout may have changed the height
    // the radius is taken from.
    kit::MainQueue::main().async([weak] {
        auto self = std::dynamic_pointer_cast<CheckedViewController>(weak.lock());
        if (self) self->roundTopImage();
    });
    addStandardGradientWhenLaidOut(generateButton());
}

void CheckedViewController::roundTopImage() {
    auto picture = topImage();
    picture->setClipsToBounds(true);
    // Half the height turns a square picture into a circle: a height of 120 gives a radius of 60.
    // A changed size needs a new call.
    picture->setCornerRadius(picture->bounds().size.height / 2);
}

void CheckedViewController::generateTapped() {
    if (requesting_) return;
    auto& history = CreationHistory::shared();
    // Must come before the check below, which reads the field this call fills.
    history.loadDefaultSelectedModel();
    if (history.defaultSelectedModel.empty()) {
        // No model image is known: let the user pick one rather than ask for an empty pack.
        openCatalogue();
        return;
    }
    auto& checker = PhotoChecker::shared();
    checker.packSelectedModel = history.defaultSelectedModel;
    // The model, this flag and the delegate are all set before startNewPack, so that even an
    // immediate report finds them ready. With the flag still false the report would be dropped and
    // the overlay would stay up.
    requesting_ = true;
    progressOverlay()->show();
    checker.delegate = std::dynamic_pointer_cast<CheckedViewController>(shared_from_this());
    checker.startNewPack();
}

void CheckedViewController::packRequestStatusDidChange(PackRequestStatus status) {
    if (!requesting_) return;
    // Not an outcome yet: the overlay stays and taps remain blocked.
    if (status == PackRequestStatus::started) {
        kit::log("Pack Started");
        return;
    }
    // Every other status ends the request. Clearing the flag before the alert lets the user try
    // again after a failure.
    requesting_ = false;
    progressOverlay()->hide();
    if (status == PackRequestStatus::failed) {
        AlertHelper::showAlert(shared_from_this(), kit::localized("Something went wrong"),
                               kit::localized("Please try again"), kit::AlertStyle::alert,
                               {AlertButtonType::OK}, [](AlertButtonType) {});
        return;
    }
    // The creating screen stores this counter when it first appears, so it has to be set before
    // that.
    push<CreatingViewController>(Screens::creating,
                                 [](CreatingViewController& progress) { progress.counter = newPackCounter; });
}

void CheckedViewController::tryDifferentStyleTapped() {
    // Logging is optional; without a client the catalogue opens all the same.
    if (auto client = Backend::client()) client->logEvent("try_different_style_tapped", {});
    openCatalogue();
}

void CheckedViewController::openCatalogue() {
    push<PickCategoryViewController>(Screens::pickCategory, [](PickCategoryViewController& catalogue) {
        catalogue.cameFromCheckPage = true;
    });
}

} // namespace lumo
