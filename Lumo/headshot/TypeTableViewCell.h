#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/LayoutConstraint.h"
#include "Lumo/headshot/HeadshotTypeItems.h"

#include <string>
#include <vector>

namespace lumo {

// One guidance row: an icon, a title, a description and a strip of example pictures that drifts
// sideways by itself. Parts `goodIcon`, `goodLabel`, `descLabel`, `typeCollectionView` (cells
// "TypeCollectionViewCell") and the constraints `imageTopConstrait`, `collectionViewTopConstrait`.
class TypeTableViewCell : public kit::TableViewCell,
                          public kit::CollectionViewDataSource,
                          public kit::CollectionViewDelegate {
  public:
    static constexpr const char* reuseIdentifier = "TypeTableViewCell";
    // Items in a strip: enough that the drift never reaches the end.
    static constexpr int stripItemCount = 1000;
    // The drift: 5 points every 0.25 seconds.
    static constexpr double driftPointsPerSecond = 5 / 0.25;
    // Screens lower than this get the tighter spacing.
    static constexpr double compactScreenHeight = 700;

    TypeTableViewCell();

    std::shared_ptr<kit::ImageView> goodIcon;
    std::shared_ptr<kit::Label> goodLabel;
    std::shared_ptr<kit::Label> descLabel;
    std::shared_ptr<kit::CollectionView> typeCollectionView;
    std::shared_ptr<kit::LayoutConstraint> imageTopConstrait;
    std::shared_ptr<kit::LayoutConstraint> collectionViewTopConstrait;
    // Whether the strip drifts; a reused row stops the drift it had.
    bool scroll = true;
    std::vector<std::string> imageArray;

    // Shows the row; `screenHeight` picks the spacing.
    void configure(const HeadshotTypeItems& item, double screenHeight);
    void prepareForReuse() override;

    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;

  private:
    bool wired_ = false;
};

} // namespace lumo
