/*
 * Shows one category as a label and a strip of tiles, acting as data source and delegate of its
 * own collection view. configure stores the row's models and reloads the strip, whose tiles come
 * from cellForItem. A tapped tile goes out through the weak delegate with the row number, and a
 * new pick comes back through updateSelection, which redraws borders only.
 */
#include "Lumo/headshot/PickCategoryTableViewCell.h"

#include "Lumo/headshot/FirstLetterUppercased.h"
#include "Lumo/headshot/PickCategoryCollectionViewCell.h"

namespace lumo {

PickCategoryTableViewCell::PickCategoryTableViewCell()
    : kit::TableViewCell(reuseIdentifier), categoryLabel(std::make_shared<kit::Label>()),
      categoryCollectionView(std::make_shared<kit::CollectionView>()) {
    addChild("categoryLabel", categoryLabel);
    addChild("categoryCollectionView", categoryCollectionView);
    kit::CollectionLayout layout;
    layout.scrollDirection = kit::ScrollDirection::horizontal;
    layout.minimumLineSpacing = 10;
    layout.minimumInteritemSpacing = 0;
    categoryCollectionView->setLayout(layout);
    categoryCollectionView->registerCell(PickCategoryCollectionViewCell::reuseIdentifier,
                                         [] { return std::make_shared<PickCategoryCollectionViewCell>(); });
}

void PickCategoryTableViewCell::configure(int row, std::vector<PickCategoryModel> items,
                                          std::vector<PickCategoryModel> selected,
                                          std::weak_ptr<PickCategoryTableViewCellDelegate> screen) {
    // shared_from_this needs an owning shared_ptr, which does not exist yet in the constructor, so
    // the strip is connected on the first configure. Later calls on a recycled row skip this.
    if (!wired_) {
        auto self = std::dynamic_pointer_cast<PickCategoryTableViewCell>(shared_from_this());
        categoryCollectionView->setDataSource(self);
        categoryCollectionView->setDelegate(self);
        wired_ = true;
    }
    index = row;
    modelItems = std::move(items);
    selectedModels = std::move(selected);
    delegate = std::move(screen);
    // The models of a row share a category, so the first one names it; an empty row gets an empty
    // label.
    categoryLabel->setText(modelItems.empty() ? "" : firstLetterUppercased(modelItems.front().category));
    categoryCollectionView->reloadData();
}

void PickCategoryTableViewCell::prepareForReuse() {
    modelItems.clear();
    selectedModels.clear();
}

void PickCategoryTableViewCell::updateSelection(std::vector<PickCategoryModel> selected) {
    selectedModels = std::move(selected);
    // Only tiles on screen are touched; others get the stored selection from cellForItem when they
    // appear.
    for (auto indexPath : categoryCollectionView->indexPathsForVisibleItems()) {
        auto tile = std::dynamic_pointer_cast<PickCategoryCollectionViewCell>(
            categoryCollectionView->visibleCell(indexPath));
        if (tile && indexPath.item >= 0 && std::size_t(indexPath.item) < modelItems.size())
            tile->showSelection(modelItems[std::size_t(indexPath.item)], selectedModels);
    }
}

int PickCategoryTableViewCell::numberOfItems(kit::CollectionView&, int) {
    return int(modelItems.size());
}

std::shared_ptr<kit::ReusableCell> PickCategoryTableViewCell::cellForItem(kit::CollectionView& view,
                                                                          kit::IndexPath indexPath) {
    auto cell = view.dequeue<PickCategoryCollectionViewCell>(PickCategoryCollectionViewCell::reuseIdentifier,
                                                             indexPath);
    if (cell && indexPath.item >= 0 && std::size_t(indexPath.item) < modelItems.size())
        cell->configure(modelItems[std::size_t(indexPath.item)], selectedModels);
    return cell;
}

void PickCategoryTableViewCell::didSelectItem(kit::CollectionView& view, kit::IndexPath indexPath) {
    // The pick is shown by the tile's own border, so the view's selected state is dropped at once.
    view.deselectItem(indexPath, false);
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= modelItems.size()) return;
    if (auto screen = delegate.lock())
        screen->handleOutput(
            PickCategoryModelOutput::selectedModel(index, modelItems[std::size_t(indexPath.item)]));
}

std::optional<kit::Size> PickCategoryTableViewCell::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    const auto size = view.bounds().size;
    // Three tiles fill the strip's width: 20 is two gaps of 10, so a width of 350 gives tiles of
    // 110, and 3 * 110 + 2 * 10 is 350 again.
    return kit::Size{(size.width - 20) / 3, size.height};
}

} // namespace lumo
