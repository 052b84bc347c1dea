/*
 * Draws one slot of the selfie grid in either of two states, filled or empty, and passes button
 * taps to the delegate with the slot's index. The screen calls configure each time it hands out
 * the cell, and that call sets the whole visible state, so a reused cell shows nothing of its
 * former slot.
 */
#include "Lumo/headshot/HeadshotSelectCollectionViewCell.h"

namespace lumo {

HeadshotSelectCollectionViewCell::HeadshotSelectCollectionViewCell()
    : kit::CollectionViewCell(reuseIdentifier), addButton(std::make_shared<kit::Button>()),
      attentionIcon(std::make_shared<kit::ImageView>()), userImage(std::make_shared<kit::ImageView>()),
      removeButton(std::make_shared<kit::Button>()) {
    userImage->setContentMode(kit::ContentMode::scaleAspectFill);
    attentionIcon->setImageNamed("attention_icon");
    removeButton->setImageName("close_icon");
    addChild("userImage", userImage);
    addChild("attentionIcon", attentionIcon);
    addChild("addButton", addButton);
    addChild("removeButton", removeButton);
}

void HeadshotSelectCollectionViewCell::configure(int slot, std::shared_ptr<const kit::Bitmap> picture) {
    index = slot;
    // Wiring waits for the first configure because weak_from_this gives nothing inside a
    // constructor. The flag keeps later calls from wiring again.
    if (!wired_) {
        // The buttons hold the cell weakly and report its index at the time of the tap.
        std::weak_ptr<kit::View> weak = weak_from_this();
        auto cell = [weak] {
            return std::dynamic_pointer_cast<HeadshotSelectCollectionViewCell>(weak.lock());
        };
        removeButton->onTap([cell] {
            auto self = cell();
            if (auto target = self ? self->delegate.lock() : nullptr) target->removePhoto(self->index);
        });
        addButton->onTap([cell] {
            auto self = cell();
            if (auto target = self ? self->delegate.lock() : nullptr) target->addPhotos(self->index);
        });
        wired_ = true;
    }
    // A picture without pixels counts as none. The remove button and the add parts are never
    // visible together, and showsPhoto relies on that.
    const bool filled = picture && !picture->empty();
    if (filled)
        userImage->setBitmap(std::move(picture));
    else
        userImage->setImageNamed(addImageName);
    removeButton->setHidden(!filled);
    attentionIcon->setHidden(filled);
    addButton->setHidden(filled);
}

void HeadshotSelectCollectionViewCell::prepareForReuse() {
    userImage->clearImage();
}

} // namespace lumo
