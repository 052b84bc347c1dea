#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Lumo/headshot/PickCategoryModel.h"

#include <vector>

namespace lumo {

// One model image in a category row: part `modelImage`, with a white border when it is the one
// picked.
class PickCategoryCollectionViewCell : public kit::CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "PickCategoryCollectionViewCell";
    static constexpr double tileCornerRadius = 10;
    static constexpr double selectedBorderWidth = 2;

    PickCategoryCollectionViewCell();

    std::shared_ptr<kit::ImageView> modelImage;

    void configure(const PickCategoryModel& model, const std::vector<PickCategoryModel>& selectedModels);
    // The border alone, for a pick that changes nothing else.
    void showSelection(const PickCategoryModel& model, const std::vector<PickCategoryModel>& selectedModels);
    void prepareForReuse() override;
    [[nodiscard]] bool showsSelection() const { return borderWidth() > 0; }
};

} // namespace lumo
