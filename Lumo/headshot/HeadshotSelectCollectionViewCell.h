#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Lumo/headshot/AssetModel.h"
#include "Lumo/headshot/HeadshotSelectCollectionViewCellDelegate.h"

#include <optional>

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

    // Slot `slot` showing `photo`, or empty when there is none.
    void configure(int slot, const std::optional<AssetModel>& photo);
    void prepareForReuse() override;
    [[nodiscard]] bool showsPhoto() const { return !removeButton->isHidden(); }

  private:
    bool wired_ = false;
};

} // namespace lumo
