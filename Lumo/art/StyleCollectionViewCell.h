#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/art/PhotoStyle.h"

namespace lumo {

// One style in the prompt card's strip: parts `styleImage`, `styleName`, `coverView`.
class StyleCollectionViewCell : public kit::CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "StyleCollectionViewCell";
    StyleCollectionViewCell();

    std::shared_ptr<kit::ImageView> styleImage;
    std::shared_ptr<kit::Label> styleName;
    std::shared_ptr<kit::View> coverView;

    void awakeFromNib() override;
    void configure(const PhotoStyle& style);
    void setSelected(bool selected) override;
};

} // namespace lumo
