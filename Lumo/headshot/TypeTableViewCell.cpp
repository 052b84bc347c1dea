/*
 * Builds a guidance row and feeds its sideways strip of pictures. The row is its own strip's data
 * source and delegate: `configure` stores the picture names, reloads the strip and starts the
 * drift, and the strip then asks the row for count, cells and sizes. A short list of names is
 * repeated over many items, so the drift has room to run. `prepareForReuse` stops the drift and
 * empties the list until the next `configure`.
 */
#include "Lumo/headshot/TypeTableViewCell.h"

#include "Kit/Foundation/Localization.h"
#include "Lumo/headshot/TypeCollectionViewCell.h"

namespace lumo {

TypeTableViewCell::TypeTableViewCell()
    : kit::TableViewCell(reuseIdentifier), goodIcon(std::make_shared<kit::ImageView>()),
      goodLabel(std::make_shared<kit::Label>()), descLabel(std::make_shared<kit::Label>()),
      typeCollectionView(std::make_shared<kit::CollectionView>()),
      imageTopConstrait(std::make_shared<kit::LayoutConstraint>()),
      collectionViewTopConstrait(std::make_shared<kit::LayoutConstraint>()) {
    addChild("goodIcon", goodIcon);
    addChild("goodLabel", goodLabel);
    addChild("descLabel", descLabel);
    addChild("typeCollectionView", typeCollectionView);
    addChild("imageTopConstrait", imageTopConstrait);
    addChild("collectionViewTopConstrait", collectionViewTopConstrait);
    descLabel->setNumberOfLines(0);

    kit::CollectionLayout layout;
    layout.scrollDirection = kit::ScrollDirection::horizontal;
    layout.sectionInsetLeft = 16;
    layout.sectionInsetRight = 16;
    layout.minimumLineSpacing = 6;
    layout.minimumInteritemSpacing = 6;
    typeCollectionView->setLayout(layout);
    typeCollectionView->registerCell(TypeCollectionViewCell::reuseIdentifier,
                                     [] { return std::make_shared<TypeCollectionViewCell>(); });
}

void TypeTableViewCell::configure(const HeadshotTypeItems& item, double screenHeight) {
    // The strip asks this row for its items; the row exists by then (made shared by the list).
    if (!wired_) {
        auto self = std::dynamic_pointer_cast<TypeTableViewCell>(shared_from_this());
        typeCollectionView->setDataSource(self);
        typeCollectionView->setDelegate(self);
        // Stays true through reuse, as the row and its strip remain the same pair.
        wired_ = true;
    }
    goodIcon->setImageNamed(item.icon);
    goodLabel->setText(kit::localized(item.title));
    descLabel->setText(kit::localized(item.desc));
    imageArray = item.imageArray;
    // The limit itself counts as roomy: a height of 667 gives 8 and 3, while 700 gives 28 and 13.
    const bool compact = screenHeight < compactScreenHeight;
    imageTopConstrait->setConstant(compact ? 8 : 28);
    collectionViewTopConstrait->setConstant(compact ? 3 : 13);
    // Comes after `imageArray` is replaced, because the strip's count and cells are read from it.
    typeCollectionView->reloadData();
    // One drift per row, run by the list itself while it is shown: nothing to stop when the screen goes.
    scroll = true;
    typeCollectionView->setAutoScrollSpeed(driftPointsPerSecond);
}

void TypeTableViewCell::prepareForReuse() {
    scroll = false;
    typeCollectionView->setAutoScrollSpeed(0);
    imageArray.clear();
}

// No pictures means no items, rather than a long run of blank cells.
int TypeTableViewCell::numberOfItems(kit::CollectionView&, int) {
    return imageArray.empty() ? 0 : stripItemCount;
}

std::shared_ptr<kit::ReusableCell> TypeTableViewCell::cellForItem(kit::CollectionView& view,
                                                                  kit::IndexPath indexPath) {
    // Item numbers wrap around the list: with 4 pictures, item 5 shows picture 1 and item 8 shows
    // picture 0 again. The check for an empty list also keeps the remainder from dividing by zero.
    auto cell = view.dequeue<TypeCollectionViewCell>(TypeCollectionViewCell::reuseIdentifier, indexPath);
    if (cell && !imageArray.empty())
        cell->configure(imageArray[std::size_t(indexPath.item) % imageArray.size()]);
    return cell;
}

std::optional<kit::Size> TypeTableViewCell::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    const auto size = view.bounds().size;
    // The 48 exceeds the insets and two gaps (16 + 16 + 6 + 6 = 44). At a width of 375 a cell is
    // 109 wide, so the cells start at 16, 131, 246 and 361, and a 14-point edge of the fourth
    // shows at rest.
    return kit::Size{(size.width - 48) / 3, size.height};
}

} // namespace lumo
