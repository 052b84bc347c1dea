/*
 * Shows the diffusion catalogue as one horizontally scrolling strip inside a table row. The cell
 * is both data source and delegate of its inner collection view: counts, cells and taps index the
 * same catalogue list, and a tap is passed on to a weakly held delegate. awakeFromNib has to run
 * before the strip can show anything, since it registers the item cell and connects both roles.
 */
#include "Lumo/art/DiffusionTableViewCell.h"

#include "Lumo/art/ContentCatalogue.h"
#include "Lumo/art/DiffusionCollectionViewCell.h"

#include <algorithm>

namespace lumo {

DiffusionTableViewCell::DiffusionTableViewCell()
    : kit::TableViewCell(reuseIdentifier), diffusionCollectionView(std::make_shared<kit::CollectionView>()) {
    addChild("diffusionCollectionView", diffusionCollectionView);
}

void DiffusionTableViewCell::awakeFromNib() {
    kit::CollectionLayout layout;
    layout.scrollDirection = kit::ScrollDirection::horizontal;
    // The row is 50 high: 16 above and below would leave no room for the pills.
    layout.sectionInsetLeft = layout.sectionInsetRight = 16;
    layout.sectionInsetTop = layout.sectionInsetBottom = verticalInset;
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = 16;
    diffusionCollectionView->setLayout(layout);
    diffusionCollectionView->registerCell(DiffusionCollectionViewCell::reuseIdentifier,
                                          [] { return std::make_shared<DiffusionCollectionViewCell>(); });
    // shared_from_this needs a shared_ptr that already owns this cell, so this cannot move into
    // the constructor.
    auto self = std::dynamic_pointer_cast<DiffusionTableViewCell>(shared_from_this());
    diffusionCollectionView->setDataSource(self);
    diffusionCollectionView->setDelegate(self);
}

void DiffusionTableViewCell::configure() {
    diffusionCollectionView->reloadData();
}

int DiffusionTableViewCell::numberOfItems(kit::CollectionView&, int /*section*/) {
    return static_cast<int>(catalogue::diffusionList().size());
}

std::shared_ptr<kit::ReusableCell> DiffusionTableViewCell::cellForItem(kit::CollectionView& view,
                                                                       kit::IndexPath indexPath) {
    auto cell =
        view.dequeue<DiffusionCollectionViewCell>(DiffusionCollectionViewCell::reuseIdentifier, indexPath);
    const auto& list = catalogue::diffusionList();
    // The range is checked before the cast, because a negative item would turn into a huge
    // unsigned index.
    if (cell && indexPath.item >= 0 && indexPath.item < static_cast<int>(list.size()))
        cell->configure(list[static_cast<std::size_t>(indexPath.item)]);
    return cell;
}

// The height is the strip less both insets, at least 0, and the width follows from it: a strip 50
// high gives 50 - 2 * 4 = 42, and 42 * 2.94 = 123.48 wide.
std::optional<kit::Size> DiffusionTableViewCell::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    double height = std::max(0.0, view.bounds().size.height - 2 * verticalInset);
    return kit::Size{height * itemAspect, height};
}

void DiffusionTableViewCell::didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) {
    const auto& list = catalogue::diffusionList();
    if (indexPath.item < 0 || indexPath.item >= static_cast<int>(list.size())) return;
    if (auto listener = delegate.lock())
        listener->diffusionSelected(list[static_cast<std::size_t>(indexPath.item)]);
}

} // namespace lumo
