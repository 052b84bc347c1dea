/*
 * Offers three upscale factors and keeps the choice in the shared PhotoGenerator, so it outlives
 * the sheet. Loading reads the factor back to mark its option, choose writes it and moves the
 * mark, and the upscale button dismisses the sheet before the delegate is told to start. Factors,
 * buttons and markers are matched by position, so their order must agree.
 */
#include "Lumo/creations/ResolutionSheetViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/art/PhotoGenerator.h"

#include <algorithm>

namespace lumo {

void ResolutionSheetViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    titleLabel()->setText(kit::localized("Choose Resolution"));
    descLabel()->setText(kit::localized("Enhance photo quality and upscale\nphoto resolution to HD"));
    descLabel()->setNumberOfLines(0);
    sizeTitle()->setText(kit::localized("Choose size:"));
    upscaleButton()->setTitle(kit::localized("Upscale"));
    const std::array buttons{firstButton(), secondButton(), thirdButton()};
    // Button i shows scales[i], so a factor of 2 reads "2x". The loop runs over the buttons, so
    // scales needs an entry for each.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->setTitle(std::to_string(scales[i]) + "x");
        buttons[i]->setCornerRadius(12);
    }
    firstButton()->onTap(kit::weakAction(*this, &ResolutionSheetViewController::firstButtonTapped));
    secondButton()->onTap(kit::weakAction(*this, &ResolutionSheetViewController::secondButtonTapped));
    thirdButton()->onTap(kit::weakAction(*this, &ResolutionSheetViewController::thirdButtonTapped));
    upscaleButton()->onTap(kit::weakAction(*this, &ResolutionSheetViewController::upscaleButtonTapped));

    // The marked option is the factor "Upscale" sends: the one chosen earlier in the run, 2× at
    // first.
    auto& generator = PhotoGenerator::shared();
    auto found = std::find(scales.begin(), scales.end(), generator.scale);
    // A factor that is not among the options would leave nothing to mark, so the first option
    // replaces it.
    if (found == scales.end()) {
        generator.scale = scales[0];
        found = scales.begin();
    }
    // The distance from the start is the option's index: a match on the second factor gives 1.
    mark(static_cast<std::size_t>(found - scales.begin()));
}

void ResolutionSheetViewController::viewDidAppear(bool /*animated*/) {
    viewDidLayoutSubviews();
}

void ResolutionSheetViewController::viewDidLayoutSubviews() {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    kit::MainQueue::main().async([weak] {
        auto screen = std::dynamic_pointer_cast<ResolutionSheetViewController>(weak.lock());
        if (!screen) return;
        auto button = screen->upscaleButton();
        // Layout can run many times; the check adds the gradient only once.
        if (button->gradientLayers().empty()) addStandardGradient(*button);
    });
}

void ResolutionSheetViewController::choose(std::size_t option) {
    // at throws for an index outside the options, before the stored factor or the mark changes.
    PhotoGenerator::shared().scale = scales.at(option);
    mark(option);
}

void ResolutionSheetViewController::mark(std::size_t option) {
    marked_ = option;
    const std::array buttons{firstButton(), secondButton(), thirdButton()};
    const std::array markers{firstSizeView(), secondSizeView(), thirdSizeView()};
    // Each option is repainted, not just the new one, which also clears the earlier mark.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->setBackgroundColor(
            kit::namedColorOrWhite(i == option ? "diffuison_selected" : "textView_color"));
        markers[i]->setAlpha(i == option ? 1 : 0);
    }
}

void ResolutionSheetViewController::upscaleButtonTapped() {
    // One upscale per sheet, however often the button is tapped while it goes.
    if (upscaleRequested_) return;
    upscaleRequested_ = true;
    // The delegate is copied out because the sheet may be gone by the time the dismissal ends and
    // the callback runs.
    std::weak_ptr<ResolutionViewControllerDelegate> target = delegate;
    dismiss(true, [target] {
        if (auto listener = target.lock()) listener->startUpscale();
    });
}

} // namespace lumo
