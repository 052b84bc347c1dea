#pragma once

#include "Kit/UI/CollectionView.h"
#include "Lumo/art/DiffusionDelegate.h"

namespace lumo {

// The row of diffusion families at the top of the art tab: part `diffusionCollectionView`.
class DiffusionTableViewCell : public kit::TableViewCell,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegate {
  public:
    static constexpr const char* reuseIdentifier = "DiffusionTableViewCell";
    // An item is this many times as wide as the strip is high.
    static constexpr double itemAspect = 2.94;
    static constexpr double verticalInset = 4;
    DiffusionTableViewCell();

    std::shared_ptr<kit::CollectionView> diffusionCollectionView;
    std::weak_ptr<DiffusionDelegate> delegate;

    void awakeFromNib() override;
    void configure();

    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;
};

} // namespace lumo
