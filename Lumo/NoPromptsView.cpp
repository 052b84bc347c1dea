/*
 * Builds the empty state by adding its three parts to the view and giving them fixed, localized
 * texts and colours. The labels are siblings of parentView, not its children, so hiding or moving
 * that view leaves them as they are.
 */
#include "Lumo/NoPromptsView.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"

namespace lumo {

NoPromptsView::NoPromptsView()
    : kit::View("NoPromptsView"), parentView(std::make_shared<kit::View>()),
      titleLabel(std::make_shared<kit::Label>()), descLabel(std::make_shared<kit::Label>()) {
    addChild("parentView", parentView);
    addChild("titleLabel", titleLabel);
    addChild("descLabel", descLabel);

    parentView->setBackgroundColor(kit::namedColorOrWhite("background"));

    titleLabel->setText(kit::localized("No art generated"));
    titleLabel->setFont("SFProDisplay-Semibold", 24);
    titleLabel->setTextColor(kit::Color::white());
    titleLabel->setTextAlignment(kit::TextAlignment::center);
    titleLabel->setNumberOfLines(1);

    descLabel->setText(kit::localized("There is no generated art in your list."));
    descLabel->setFont("SFProDisplay-Regular", 17);
    // Channels run from 0 to 1. The .0 matters: 135 / 255 in integers would give 0 instead of
    // about 0.53.
    descLabel->setTextColor(kit::Color{135.0 / 255, 136.0 / 255, 140.0 / 255, 1});
    descLabel->setTextAlignment(kit::TextAlignment::center);
    descLabel->setNumberOfLines(1);
}

} // namespace lumo
