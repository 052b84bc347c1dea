#pragma once

#include "Kit/Services/PhotoPickerResult.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/PhotoPickerViewController.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/headshot/HeadshotSelectCollectionViewCellDelegate.h"
#include "Lumo/headshot/ImportingViewControllerDelegate.h"
#include "Lumo/headshot/PhotoThumbnails.h"

#include <string>
#include <vector>

namespace lumo {

// The selfie grid: fifteen slots filled through the photo picker, and the way on to the check once
// there are enough. Everything shown is derived from the photo checker's selection. Layout
// "HeadshotSelect"; outlets `backButton`, `titleLabel`, `photoCountLabel`, `resultLabel`,
// `uploadButton`, `selectCollectionView` (cells "HeadshotSelectCollectionViewCell"), and, after a
// check refused photos, `refusedLabel` with `refusedCollectionView` (cells
// "RefusedPhotoCollectionViewCell"): each refused photo with its reason.
class HeadshotSelectViewController : public BaseViewController,
                                     public kit::CollectionViewDataSource,
                                     public kit::CollectionViewDelegate,
                                     public kit::PhotoPickerDelegate,
                                     public HeadshotSelectCollectionViewCellDelegate,
                                     public ImportingViewControllerDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::headshotSelect;
    static constexpr int slotCount = 15;
    static constexpr int maximumPhotos = 15;
    static constexpr int requiredPhotos = 10;
    // A slot's side, as a share of the grid's width.
    static constexpr double slotWidthShare = 0.316;

    HeadshotSelectViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> backButton() { return outlet<kit::Button>("backButton"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> photoCountLabel() {
        return outlet<kit::Label>("photoCountLabel");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> resultLabel() { return outlet<kit::Label>("resultLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> uploadButton() { return outlet<kit::Button>("uploadButton"); }
    [[nodiscard]] std::shared_ptr<kit::CollectionView> selectCollectionView() {
        return outlet<kit::CollectionView>("selectCollectionView");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> refusedLabel() { return outlet<kit::Label>("refusedLabel"); }
    [[nodiscard]] std::shared_ptr<kit::CollectionView> refusedCollectionView() {
        return outlet<kit::CollectionView>("refusedCollectionView");
    }
    // A refused photo's cell.
    static constexpr double refusedCellWidth = 84, refusedCellHeight = 120;

    // "(n photo)" or "(n photos)".
    [[nodiscard]] static std::string photoCountText(int count);
    // What the upload button says for a selection of `count` photos.
    [[nodiscard]] static std::string uploadButtonTitle(int count);
    [[nodiscard]] static std::string missingPhotosText(int count);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void uploadTapped();
    void backTapped();
    // The grid, the count and the button, from the checker's selection.
    void refreshSelection();
    // Asks for photo access, then opens the picker (or the settings page when access is denied).
    void openPicker();

    // Grid
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;

    // Slots
    void removePhoto(int index) override;
    void addPhotos(int index) override;

    // Picker
    void pickerDidFinishPicking(kit::PhotoPickerViewController& picker,
                                const std::vector<kit::PhotoPickerResult>& results) override;

    // Importing
    void importingDidAccept() override;
    void importingDidReject() override;
    void importingDidCancel() override;

  private:
    [[nodiscard]] static int selectedCount();
    void presentPicker();
    void loadPicked(const std::vector<kit::PhotoPickerResult>& results);
    void showLoadError();
    void showAccessAlert();

    PhotoThumbnails thumbnails_;
    bool importCancelled_ = false;
};

} // namespace lumo
