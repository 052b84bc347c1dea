/*
 * Declares a collection cell that shows a family's name and marks its selection by colour.
 */
#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Lumo/art/DiffusionModel.h"

namespace lumo {

// One diffusion family: parts `diffusionLabel`, `coverView`.
class DiffusionCollectionViewCell : public kit::CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "DiffusionCollectionViewCell";
    DiffusionCollectionViewCell();

    // Both parts are created in the constructor, so they are set before awakeFromNib uses them.
    std::shared_ptr<kit::Label> diffusionLabel;
    std::shared_ptr<kit::View> coverView;

    void awakeFromNib() override;
    void configure(const DiffusionModel& diffusion);
    void setSelected(bool selected) override;
};

} // namespace lumo
