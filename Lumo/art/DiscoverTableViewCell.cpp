/*
 * Shows an example's picture with its prompt on a blurred band. The constructor sets up the fixed
 * parts; configure fills them and then calls layoutSubviews, which rounds the band and keeps one
 * blur child at the band's size.
 */
#include "Lumo/art/DiscoverTableViewCell.h"

#include "Kit/UI/BlurView.h"
#include "Lumo/Extensions+UIView.h"

namespace lumo {

DiscoverTableViewCell::DiscoverTableViewCell()
    : kit::TableViewCell(reuseIdentifier), discoverImage(std::make_shared<kit::ImageView>()),
      blurEffectView(std::make_shared<kit::View>()), discoverLabel(std::make_shared<kit::Label>()),
      detailButton(std::make_shared<kit::Button>()) {
    addChild("discoverImage", discoverImage);
    addChild("blurEffectView", blurEffectView);
    addChild("discoverLabel", discoverLabel);
    addChild("detailButton", detailButton);
    discoverImage->setContentMode(kit::ContentMode::scaleAspectFill);
    discoverImage->setCornerRadius(12);
    discoverImage->setClipsToBounds(true);
    // The row itself reacts to a touch; the button is only a sign.
    detailButton->setImageName("chevron_right_icon");
    detailButton->setUserInteractionEnabled(false);
}

void DiscoverTableViewCell::configure(const std::optional<Picture>& picture,
                                      const std::optional<std::string>& text) {
    // The optional must hold a value, its pointer must be set and the package must have the file.
    // Otherwise the image is cleared, so a reused cell does not keep the picture of its previous
    // row.
    if (picture && *picture && (*picture)->file)
        discoverImage->setImageNamed((*picture)->name);
    else
        discoverImage->clearImage();
    discoverLabel->setText(text.value_or(""));
    discoverLabel->setNumberOfLines(3);
    layoutSubviews();
}

void DiscoverTableViewCell::layoutSubviews() {
    roundCorners(*blurEffectView, kit::BottomLeft | kit::BottomRight, 12);
    auto blur = blurEffectView->child("blurView");
    // The first pass makes the blur; later passes find it by name and tag and just resize it.
    if (!blur || blur->tag() != blurTag) {
        auto made = std::make_shared<kit::BlurView>(kit::BlurStyle::regular);
        made->setTag(blurTag);
        made->setAlpha(0.5);
        made->setUserInteractionEnabled(false);
        blurEffectView->addChild("blurView", made);
        blur = made;
    }
    blur->setSize(blurEffectView->bounds().size);
}

} // namespace lumo
