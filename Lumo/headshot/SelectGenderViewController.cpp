/*
 * Fills the gender screen, records the side the user taps and moves on to the category screen.
 * Both tap handlers end in `genderTapped`, which writes the choice to the view model and to the
 * shared `PhotoChecker`, repaints both sides and queues the push. The push runs later on the main
 * queue, and `pushPending_` folds the taps made before then into one.
 */
#include "Lumo/headshot/SelectGenderViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/headshot/PhotoChecker.h"

namespace lumo {

void SelectGenderViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    viewModel = std::make_shared<SelectGenderViewModel>();
    // The checker is shared, so a gender left there by an earlier visit is replaced by this new
    // view model's default, male; the two agree before the first tap.
    PhotoChecker::shared().selectedGender = viewModel->selectedGender;
    backButton()->setImageName("back_icon");
    femaleImage()->setImageNamed("gender_female_image");
    maleImage()->setImageNamed("gender_male_image");
    titleLabel()->setText(kit::localized("Select gender"));
    descLabel()->setText(
        kit::localized("AI will give different style options according to the\ngender you choose."));
    descLabel()->setNumberOfLines(0);
    // Neither side is marked until the user taps one.
    for (const auto& side : {femaleView(), maleView()}) {
        side->setBackgroundColor(otherBackground());
        side->setCornerRadius(18);
    }
    femaleSelectedImage()->setImageNamed(notSelectedMarker);
    maleSelectedImage()->setImageNamed(notSelectedMarker);
    femaleView()->addTapGesture(kit::weakAction(*this, &SelectGenderViewController::femaleTapped));
    maleView()->addTapGesture(kit::weakAction(*this, &SelectGenderViewController::maleTapped));
    backButton()->onTap(kit::weakAction(*this, &SelectGenderViewController::backTapped));
}

void SelectGenderViewController::genderTapped(GenderTypes gender) {
    viewModel->selectedGender = gender;
    PhotoChecker::shared().selectedGender = gender;
    const bool female = gender == GenderTypes::female;
    (female ? femaleView() : maleView())->setBackgroundColor(selectedBackground());
    (female ? maleView() : femaleView())->setBackgroundColor(otherBackground());
    (female ? femaleSelectedImage() : maleSelectedImage())->setImageNamed(selectedMarker);
    (female ? maleSelectedImage() : femaleSelectedImage())->setImageNamed(notSelectedMarker);
    // Taps before the push runs lead to one push; the last tapped gender is the one sent.
    if (pushPending_) return;
    pushPending_ = true;
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // The block holds the screen weakly: if the screen is gone when the block runs, nothing is
    // pushed. The cast is needed because `weak_from_this` gives the base type.
    kit::MainQueue::main().async([weak] {
        auto self = std::dynamic_pointer_cast<SelectGenderViewController>(weak.lock());
        if (!self) return;
        // Cleared before the push, so that a user who comes back to this same screen can choose
        // again and go on.
        self->pushPending_ = false;
        self->push(Screens::pickCategory);
    });
}

void SelectGenderViewController::backTapped() {
    if (auto stack = navigationController()) stack->popViewController(true);
}

} // namespace lumo
