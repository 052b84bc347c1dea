#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Lumo/NoPromptsView.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ResultViewControllerDelegate.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/myarts/ItemTypes.h"
#include "Lumo/myarts/MyArtsPhotoTableViewCellDelegate.h"
#include "Lumo/myarts/MyArtsVideoTableViewCellDelegate.h"
#include "Lumo/myarts/MyArtsViewModel.h"
#include "Lumo/myarts/MyArtsViewModelDelegate.h"

#include <memory>

namespace lumo {

// The "My Arts" tab: the person's pictures (the creation history) or videos (the video
// generator's list), switched by two buttons, each row with an options menu; pull to ask the
// backend for the videos again. Layout "MyArts"; outlets `photoButton`, `videoButton`,
// `buttonStackView`, `titleLabel`, `settingsButton`, `myArtsTableView` (cells
// "MyArtsPhotoTableViewCell", "MyArtsVideoTableViewCell", with the pull-to-refresh control) and
// the empty state `noPromtsView`, beneath the others.
//
// The screen keeps no copy of the lists: rows read them when shown, and the list reloads whenever
// either announces a change.
class MyArtsViewController : public BaseViewController,
                             public MyArtsViewModelDelegate,
                             public kit::CollectionViewDataSource,
                             public kit::CollectionViewDelegate,
                             public MyArtsPhotoTableViewCellDelegate,
                             public MyArtsVideoTableViewCellDelegate,
                             public ResultViewControllerDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::myArtsTab;
    static constexpr double rowHeight = 426;

    MyArtsViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> photoButton() { return outlet<kit::Button>("photoButton"); }
    [[nodiscard]] std::shared_ptr<kit::Button> videoButton() { return outlet<kit::Button>("videoButton"); }
    [[nodiscard]] std::shared_ptr<kit::View> buttonStackView() {
        return outlet<kit::View>("buttonStackView");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> settingsButton() {
        return outlet<kit::Button>("settingsButton");
    }
    [[nodiscard]] std::shared_ptr<kit::TableView> myArtsTableView() {
        return outlet<kit::TableView>("myArtsTableView");
    }
    [[nodiscard]] std::shared_ptr<NoPromptsView> noPromtsView() {
        return outlet<NoPromptsView>("noPromtsView");
    }
    const std::shared_ptr<kit::RefreshControl> refreshControl = std::make_shared<kit::RefreshControl>();

    ItemTypes pageType = ItemTypes::photo;
    std::shared_ptr<MyArtsViewModel> viewModel;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void photoButtonTapped();
    void videoButtonTapped();
    void settingsButtonTapped() { openSettings(); }
    void refreshControlDataUpdate();
    // The result screen deleted the creation it showed.
    void creationsDidChange() override { reloadList(); }

    // MyArtsViewModelDelegate
    void reloadList() override;
    std::shared_ptr<kit::ViewController> presentingScreen() override { return shared_from_this(); }

    // The list
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;

    // The rows' menus
    void savePhotoTapped(const MyPhotoPrompt& photo) override;
    void copyPromptTapped(const std::string& prompt) override;
    void sharePhotoTapped(const MyPhotoPrompt& photo) override;
    void deletePhotoTapped(const MyPhotoPrompt& photo) override;
    void saveVideoTapped(const VideoPack& video) override;
    void shareVideoTapped(const VideoPack& video) override;
    void deleteVideoTapped(const VideoPack& video) override;

  private:
    void setup();
    void selectSegment(ItemTypes type);
    void openResult(const MyPhotoPrompt& photo);
    void openResult(const VideoPack& video);
    void confirmDeletion(const std::string& title, std::function<void()> remove);

    kit::SubscriptionBag observers_;
    // The video documents, followed while the screen shows.
    kit::Subscription videoFollow_;
};

} // namespace lumo
