/*
 * Draws one family as a label over a cover view whose colour shows the selection. The cover is
 * added before the label, awakeFromNib rounds the corners and starts unselected, and configure
 * changes the name without touching the selection.
 */
#include "Lumo/art/DiffusionCollectionViewCell.h"

#include "Kit/Foundation/Color.h"

namespace lumo {

DiffusionCollectionViewCell::DiffusionCollectionViewCell()
    : kit::CollectionViewCell(reuseIdentifier), diffusionLabel(std::make_shared<kit::Label>()),
      coverView(std::make_shared<kit::View>()) {
    addChild("coverView", coverView);
    addChild("diffusionLabel", diffusionLabel);
}

void DiffusionCollectionViewCell::awakeFromNib() {
    setCornerRadius(20);
    setClipsToBounds(true);
    coverView->setCornerRadius(20);
    setSelected(false);
}

void DiffusionCollectionViewCell::configure(const DiffusionModel& diffusion) {
    diffusionLabel->setText(diffusion.diffusionName);
}

// The base class keeps the selected state; this override adds the colour, and deselecting clears
// it again.
void DiffusionCollectionViewCell::setSelected(bool selected) {
    kit::CollectionViewCell::setSelected(selected);
    coverView->setBackgroundColor(selected ? kit::namedColorOrWhite("diffuison_selected")
                                           : kit::Color::clear());
}

} // namespace lumo
