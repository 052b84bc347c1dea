#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Lumo/headshot/RefusedPhoto.h"

#include <memory>

namespace lumo {

// One photo the check did not use, under the selfie grid: the photo and why. Parts `photoImage`,
// `reasonLabel`.
class RefusedPhotoCollectionViewCell : public kit::CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "RefusedPhotoCollectionViewCell";

    RefusedPhotoCollectionViewCell();

    std::shared_ptr<kit::ImageView> photoImage;
    std::shared_ptr<kit::Label> reasonLabel;

    void configure(std::shared_ptr<const kit::Bitmap> picture, RefusedPhoto::Reason reason);
    void prepareForReuse() override;
};

} // namespace lumo
