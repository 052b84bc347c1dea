#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/video/VideoPromptTableViewCellDelegate.h"
#include "Lumo/video/VideoViewModel.h"

#include <memory>

namespace lumo {

// The "AI Video" tab: the prompt card and the "Discover" examples. "Generate" opens the wait
// screen for a video; an example opens the detail screen with its looping video. Layout "Video";
// outlets `videoTableView` (cells "VideoPromptTableViewCell", "DiscoverTableViewCell"),
// `settingsButton`.
class VideoViewController : public BaseViewController,
                            public kit::CollectionViewDataSource,
                            public kit::CollectionViewDelegate,
                            public VideoPromptTableViewCellDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::videoTab;
    static constexpr double headerHeight = 30;

    VideoViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::TableView> videoTableView() {
        return outlet<kit::TableView>("videoTableView");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> settingsButton() {
        return outlet<kit::Button>("settingsButton");
    }

    std::shared_ptr<VideoViewModel> viewModel;

    void viewDidLoad() override;
    // The card shows the generator's prompt, which other screens may have set meanwhile.
    void viewWillAppear(bool animated) override;

    void settingsButtonTapped() { openSettings(); }
    // A tap anywhere on the list closes the keyboard; the rows still get the tap.
    void videoTableViewTappedWithSender() { endEditing(); }
    void generate() override;

    int numberOfSections(kit::CollectionView&) override;
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    double heightForHeader(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::View> viewForHeader(kit::CollectionView&, int section) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;

  private:
    [[nodiscard]] const VideoModel* section(int index) const;
};

} // namespace lumo
