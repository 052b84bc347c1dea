/*
 * Shows a refused photo together with the reason, both set by configure.
 */
#include "Lumo/headshot/RefusedPhotoCollectionViewCell.h"

namespace lumo {

RefusedPhotoCollectionViewCell::RefusedPhotoCollectionViewCell()
    : kit::CollectionViewCell(reuseIdentifier), photoImage(std::make_shared<kit::ImageView>()),
      reasonLabel(std::make_shared<kit::Label>()) {
    photoImage->setContentMode(kit::ContentMode::scaleAspectFill);
    photoImage->setCornerRadius(10);
    reasonLabel->setNumberOfLines(2);
    addChild("photoImage", photoImage);
    addChild("reasonLabel", reasonLabel);
}

void RefusedPhotoCollectionViewCell::configure(std::shared_ptr<const kit::Bitmap> picture,
                                               RefusedPhoto::Reason reason) {
    // A missing or empty bitmap clears the view, so the cell still gives the reason without
    // showing an older photo.
    if (picture && !picture->empty())
        photoImage->setBitmap(std::move(picture));
    else
        photoImage->clearImage();
    reasonLabel->setText(RefusedPhoto::reasonText(reason));
}

void RefusedPhotoCollectionViewCell::prepareForReuse() {
    // Just the picture is dropped; the label is overwritten by the next configure.
    photoImage->clearImage();
}

} // namespace lumo
