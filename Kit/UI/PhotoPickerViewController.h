#pragma once

#include "Kit/Services/PhotoPickerResult.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/ViewController.h"

#include <vector>

namespace kit {

// What the picker offers: how many items may be chosen, only pictures or any media, and the
// items chosen already (shown as chosen when the picker opens).
struct PhotoPickerConfiguration {
    int selectionLimit = 1; // 0: no limit
    bool imagesOnly = true;
    std::vector<std::string> preselectedAssetIdentifiers;
};

class PhotoPickerViewController;

class PhotoPickerDelegate {
  public:
    virtual ~PhotoPickerDelegate() = default;
    // The user is done: the chosen items in the order chosen; none when the user cancelled. The
    // picker does not close itself: the delegate dismisses it.
    virtual void pickerDidFinishPicking(PhotoPickerViewController& picker,
                                        const std::vector<PhotoPickerResult>& results) = 0;
};

// One library item in the picker's grid: parts `image` and `orderLabel` (the position among the
// chosen, empty when not chosen).
class PhotoPickerCell : public CollectionViewCell {
  public:
    static constexpr const char* reuseIdentifier = "PhotoPickerCell";
    PhotoPickerCell();
    std::shared_ptr<ImageView> image;
    std::shared_ptr<Label> orderLabel;
    void prepareForReuse() override;
};

// The system photo picker, over the shared photo library: a grid of its pictures, newest first is
// the library's own order. Layout "PhotoPicker"; outlets `titleLabel`, `countLabel`,
// `collectionView`, `cancelButton`, `addButton`.
class PhotoPickerViewController : public ViewController,
                                  public CollectionViewDataSource,
                                  public CollectionViewDelegate {
  public:
    explicit PhotoPickerViewController(PhotoPickerConfiguration configuration);
    [[nodiscard]] std::string className() const override { return "PhotoPickerViewController"; }

    std::weak_ptr<PhotoPickerDelegate> delegate;
    [[nodiscard]] const PhotoPickerConfiguration& configuration() const { return configuration_; }

    [[nodiscard]] std::shared_ptr<Label> titleLabel() { return outlet<Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<Label> countLabel() { return outlet<Label>("countLabel"); }
    [[nodiscard]] std::shared_ptr<CollectionView> collectionView() {
        return outlet<CollectionView>("collectionView");
    }
    [[nodiscard]] std::shared_ptr<Button> cancelButton() { return outlet<Button>("cancelButton"); }
    [[nodiscard]] std::shared_ptr<Button> addButton() { return outlet<Button>("addButton"); }

    void viewDidLoad() override;

    // The library items on offer, and those chosen so far (in the order chosen).
    [[nodiscard]] const std::vector<std::string>& assets() const { return assets_; }
    [[nodiscard]] const std::vector<std::string>& chosen() const { return chosen_; }
    // The user taps an item: it is chosen, or no longer chosen; a tap past the limit does nothing.
    void toggle(int index);
    void addTapped();
    void cancelTapped();

    int numberOfItems(CollectionView&, int section) override;
    std::shared_ptr<ReusableCell> cellForItem(CollectionView&, IndexPath indexPath) override;
    void didSelectItem(CollectionView&, IndexPath indexPath) override;
    // Square tiles, `columns` to a row across the grid's width.
    std::optional<Size> sizeForItem(CollectionView& view, IndexPath indexPath) override;
    static constexpr int columns = 4;

  private:
    void refresh();
    void finish(std::vector<PhotoPickerResult> results);

    PhotoPickerConfiguration configuration_;
    std::vector<std::string> assets_;
    std::vector<std::string> chosen_;
    bool finished_ = false;
};

} // namespace kit
