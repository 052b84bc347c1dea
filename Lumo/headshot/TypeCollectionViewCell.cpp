/*
 * Shows one named picture scaled to fill the cell, and clears it on reuse so that a recycled cell
 * doesn't start with its former picture.
 */
#include "Lumo/headshot/TypeCollectionViewCell.h"

namespace lumo {

TypeCollectionViewCell::TypeCollectionViewCell()
    : kit::CollectionViewCell(reuseIdentifier), typeImage(std::make_shared<kit::ImageView>()) {
    typeImage->setContentMode(kit::ContentMode::scaleAspectFill);
    addChild("typeImage", typeImage);
}

void TypeCollectionViewCell::configure(const std::string& pictureName) {
    typeImage->setImageNamed(pictureName);
}

void TypeCollectionViewCell::prepareForReuse() {
    typeImage->clearImage();
}

} // namespace lumo
