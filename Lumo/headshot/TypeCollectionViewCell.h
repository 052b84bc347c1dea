#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"

namespace lumo {

// One example picture in a guidance strip: part `typeImage`.
class TypeCollectionViewCell : public kit::CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "TypeCollectionViewCell";
    TypeCollectionViewCell();

    std::shared_ptr<kit::ImageView> typeImage;

    void configure(const std::string& pictureName);
    void prepareForReuse() override;
};

} // namespace lumo
