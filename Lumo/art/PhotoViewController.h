#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/art/DiffusionDelegate.h"
#include "Lumo/art/PhotoGeneratorDelegate.h"
#include "Lumo/art/PhotoViewModel.h"
#include "Lumo/art/PromptCellDelegate.h"

#include <memory>

namespace lumo {

class PromptTableViewCell;

// The "AI Art" tab: the diffusion row, the prompt card and the "Discover" examples in one list.
// Layout "Photo"; outlets `photoTableView` (rows "DiffusionTableViewCell", "PromptTableViewCell",
// "DiscoverTableViewCell"; the discover section's header is a bar with the label `titleLabel`),
// `settingsButton`.
class PhotoViewController : public BaseViewController,
                            public PhotoViewModelDelegate,
                            public PromptCellDelegate,
                            public DiffusionDelegate,
                            public PhotoGeneratorDelegate,
                            public kit::CollectionViewDataSource,
                            public kit::CollectionViewDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::photoTab;
    PhotoViewController() : BaseViewController(screenName) {}

    // The discover section's header bar.
    static constexpr double discoverHeaderHeight = 30;

    [[nodiscard]] std::shared_ptr<kit::TableView> photoTableView() {
        return outlet<kit::TableView>("photoTableView");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> settingsButton() {
        return outlet<kit::Button>("settingsButton");
    }

    std::shared_ptr<PhotoViewModel> viewModel;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void settingsButtonTapped() { openSettings(); }
    // A tap on the list closes the keyboard, except the tap that has just put the prompt in focus.
    void photoTableViewTapped();
    // How long a touch that focuses the prompt lasts at most, as the list sees it afterwards.
    static constexpr double focusingTouchDuration = 0.5;
    // The prompt card shown at row 0 of section 1, when it is on screen.
    [[nodiscard]] std::shared_ptr<PromptTableViewCell> promptCell() const;

    void openGeneratingScreen() override;
    void generateButtonTapped() override;
    void diffusionSelected(const DiffusionModel& diffusion) override;
    void handleOutput(const PhotoGeneratorOutput& output) override;

    int numberOfSections(kit::CollectionView&) override;
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    double heightForHeader(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::View> viewForHeader(kit::CollectionView&, int section) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;

  private:
    [[nodiscard]] const PhotoModel* section(int index) const;
    std::shared_ptr<kit::View> discoverHeader_;
};

} // namespace lumo
