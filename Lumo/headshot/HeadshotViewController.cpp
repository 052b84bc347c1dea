/*
 * Fills the home screen with its texts and sample portraits and connects its two buttons.
 * Generating leads to the photo guidance, while the gradient on the generate button is put off to
 * a later turn of the main queue.
 */
#include "Lumo/headshot/HeadshotViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/Extensions+UIView.h"

#include <string>

namespace lumo {

void HeadshotViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    headerLabel()->setText(kit::localized("Realistic AI"));
    titleLabel()->setText(kit::localized("Generate your photos with"));
    descLabel()->setText(kit::localized("Realistic AI"));
    auto button = generateButton();
    button->setTitle(kit::localized("Generate My Photos"));
    settingsButton()->setTitle("\u2699");
    auto samples = samplesView();
    // Counting starts at 1 because the number goes into both names: i = 3 shows image "style_3" in
    // the part "sample3".
    for (int i = 1; i <= sampleCount; ++i) {
        auto sample = std::make_shared<kit::ImageView>();
        sample->setImageNamed("style_" + std::to_string(i));
        samples->addChild("sample" + std::to_string(i), sample);
    }

    button->onTap(kit::weakAction(*this, &HeadshotViewController::generateTapped));
    settingsButton()->onTap(kit::weakAction(*this, &HeadshotViewController::settingsTapped));
    // The queued block holds the screen weakly, so it does nothing if the screen is gone by then.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto screen = [weak] { return std::dynamic_pointer_cast<HeadshotViewController>(weak.lock()); };
    // The gradient takes the button's size, known once the layout has run.
    kit::MainQueue::main().async([screen] {
        auto self = screen();
        if (!self) return;
        auto target = self->generateButton();
        // Checking for existing layers keeps a second gradient from being stacked on the button.
        if (target->gradientLayers().empty()) addStandardGradient(*target);
    });
}

void HeadshotViewController::generateTapped() {
    push(Screens::headshotType);
}

} // namespace lumo
