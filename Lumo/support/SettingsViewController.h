#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/support/SettingsViewModel.h"

#include <memory>

namespace lumo {

// The settings list: rate, share, contact, privacy policy, terms of use and "Delete my data".
// Layout "Settings"; outlets `settingsTableView` (cells "SettingsTableViewCell"), `titleLabel`,
// `backButton`.
class SettingsViewController : public BaseViewController,
                               public SettingsViewModelDelegate,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::settings;
    static constexpr double rowHeight = 60;

    static constexpr const char* deleteConfirmationTitle = "Delete my data?";
    static constexpr const char* deleteConfirmationMessage =
        "Your selfies, face model, pictures, videos and account are removed from our server and from "
        "this device. This cannot be undone.";
    static constexpr const char* deleteFailedTitle = "Your data could not be deleted";

    SettingsViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::TableView> settingsTableView() {
        return outlet<kit::TableView>("settingsTableView");
    }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> backButton() { return outlet<kit::Button>("backButton"); }

    std::shared_ptr<SettingsViewModel> viewModel;

    void viewDidLoad() override;
    void backbuttonTApped();
    void handleOutput(const SettingsViewModelOutput& output) override;

    // List
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath indexPath) override;

  private:
    void confirmDeleteMyData();
    void deleteMyData();
    void deleteMyDataFinished(const std::optional<std::string>& error);

    // From the tap on "Delete" until the answer: a second request is not sent.
    bool deleting_ = false;
};

// Shows the launch screen in the key window on a new stack, as when the app starts: the way back
// to a first run once the user's data is gone.
void startAgainAsFirstRun();

} // namespace lumo
