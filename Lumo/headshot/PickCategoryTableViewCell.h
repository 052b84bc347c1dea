#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Lumo/headshot/PickCategoryModel.h"
#include "Lumo/headshot/PickCategoryModelOutput.h"

#include <vector>

namespace lumo {

// One category of model images: its name and a sideways strip of its templates. Parts
// `categoryLabel` and `categoryCollectionView` (cells "PickCategoryCollectionViewCell").
class PickCategoryTableViewCell : public kit::TableViewCell,
                                  public kit::CollectionViewDataSource,
                                  public kit::CollectionViewDelegate {
  public:
    static constexpr const char* reuseIdentifier = "PickCategoryTableViewCell";

    PickCategoryTableViewCell();

    std::shared_ptr<kit::Label> categoryLabel;
    std::shared_ptr<kit::CollectionView> categoryCollectionView;
    std::vector<PickCategoryModel> modelItems;
    std::vector<PickCategoryModel> selectedModels;
    std::weak_ptr<PickCategoryTableViewCellDelegate> delegate;
    int index = 0;

    void configure(int row, std::vector<PickCategoryModel> items, std::vector<PickCategoryModel> selected,
                   std::weak_ptr<PickCategoryTableViewCellDelegate> screen);
    void prepareForReuse() override;
    // A new pick: the borders of the shown model images change, their pictures stay.
    void updateSelection(std::vector<PickCategoryModel> selected);

    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;

  private:
    bool wired_ = false;
};

} // namespace lumo
