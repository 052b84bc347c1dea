#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Lumo/headshot/HeadshotSelectCollectionViewCellDelegate.h"

#include <memory>

namespace lumo {

// One of the fifteen slots of the selfie grid: a picked photo with its remove button, or an empty
// slot inviting the user to add one. Parts `addButton`, `attentionIcon`, `userImage`, `removeButton`.
class HeadshotSelectCollectionViewCell : public kit::CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "HeadshotSelectCollectionViewCell";
    static constexpr const char* addImageName = "headshot_add_image";

    HeadshotSelectCollectionViewCell();

    std::shared_ptr<kit::Button> addButton;
    std::shared_ptr<kit::ImageView> attentionIcon;
    std::shared_ptr<kit::ImageView> userImage;
    std::shared_ptr<kit::Button> removeButton;
    std::weak_ptr<HeadshotSelectCollectionViewCellDelegate> delegate;
    int index = 0;

    // Slot `slot` showing `picture` (a picked photo as the grid draws it), or empty without one.
    void configure(int slot, std::shared_ptr<const kit::Bitmap> picture);
    void prepareForReuse() override;
    [[nodiscard]] bool showsPhoto() const { return !removeButton->isHidden(); }

  private:
    bool wired_ = false;
};

} // namespace lumo
