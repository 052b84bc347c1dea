/*
 * Draws one entry of a style strip: a picture, a name and a tinted cover that shows selection.
 * Filling the cell and marking it selected are independent, so configure leaves the selection look
 * as it was.
 */
#include "Lumo/art/StyleCollectionViewCell.h"

#include "Kit/Foundation/Color.h"

namespace lumo {

StyleCollectionViewCell::StyleCollectionViewCell()
    : kit::CollectionViewCell(reuseIdentifier), styleImage(std::make_shared<kit::ImageView>()),
      styleName(std::make_shared<kit::Label>()), coverView(std::make_shared<kit::View>()) {
    addChild("styleImage", styleImage);
    addChild("styleName", styleName);
    addChild("coverView", coverView);
}

void StyleCollectionViewCell::awakeFromNib() {
    // Half opacity lets the picture show through the cover once selection colours it; the call
    // below then gives a new cell its unselected look.
    coverView->setAlpha(0.5);
    setSelected(false);
}

void StyleCollectionViewCell::configure(const PhotoStyle& style) {
    // Without an image file the old picture is cleared, since a reused cell would otherwise keep
    // showing its previous style's.
    if (style.styleImage && style.styleImage->file)
        styleImage->setImageNamed(style.styleImage->name);
    else
        styleImage->clearImage();
    styleName->setText(style.styleName);
}

void StyleCollectionViewCell::setSelected(bool selected) {
    kit::CollectionViewCell::setSelected(selected);
    if (selected) {
        auto color = kit::namedColorOrWhite("style_selected_color");
        coverView->setBackgroundColor(color);
        styleImage->setBorderWidth(2);
        styleImage->setBorderColor(color);
    } else {
        coverView->setBackgroundColor(kit::Color::clear());
        styleImage->setBorderWidth(1);
        styleImage->setBorderColor(kit::Color::clear());
    }
}

} // namespace lumo
