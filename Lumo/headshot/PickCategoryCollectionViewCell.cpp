/*
 * Draws one model image as a rounded tile and marks the picked one with a border. configure sets
 * picture and border together, while showSelection touches the border alone and so can run on a
 * tile already on screen.
 */
#include "Lumo/headshot/PickCategoryCollectionViewCell.h"

#include "Lumo/headshot/RemotePicture.h"

namespace lumo {

PickCategoryCollectionViewCell::PickCategoryCollectionViewCell()
    : kit::CollectionViewCell(reuseIdentifier), modelImage(std::make_shared<kit::ImageView>()) {
    modelImage->setContentMode(kit::ContentMode::scaleAspectFill);
    modelImage->setCornerRadius(tileCornerRadius);
    addChild("modelImage", modelImage);
    setCornerRadius(tileCornerRadius);
    setClipsToBounds(true);
}

void PickCategoryCollectionViewCell::configure(const PickCategoryModel& model,
                                               const std::vector<PickCategoryModel>& selectedModels) {
    RemotePicture::show(*modelImage, model.imageUrl);
    showSelection(model, selectedModels);
}

void PickCategoryCollectionViewCell::showSelection(const PickCategoryModel& model,
                                                   const std::vector<PickCategoryModel>& selectedModels) {
    // An empty selection runs no pass of the loop, so the border is removed here first.
    setBorderWidth(0);
    setBorderColor(kit::Color::clear());
    for (const auto& selected : selectedModels) {
        if (selected.id == model.id) {
            setBorderWidth(selectedBorderWidth);
            setBorderColor(kit::Color::white());
        } else {
            setBorderWidth(0);
            setBorderColor(kit::Color::clear());
        }
    }
}

void PickCategoryCollectionViewCell::prepareForReuse() {
    // A recycled tile drops its old picture before the next configure gives it a new one.
    modelImage->clearImage();
    setBorderWidth(0);
    setBorderColor(kit::Color::white());
}

} // namespace lumo
