#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/headshot/PhotoCheckerDelegate.h"
#include "Lumo/headshot/PickCategoryModel.h"
#include "Lumo/headshot/PickCategoryModelOutput.h"
#include "Lumo/headshot/PickCategoryViewModel.h"
#include "Lumo/headshot/UseThisModelViewControllerDelegate.h"

#include <optional>
#include <string>
#include <vector>

namespace cloud {
struct QuerySnapshot;
}

namespace lumo {

// The model-image catalogue of the user's gender, one row per category; picking one and
// confirming starts a training (new user) or a new pack (existing model). Layout "PickCategory";
// outlets `backButton`, `titleLabel`, `descLabel`, `categoryTableView` (rows
// "PickCategoryTableViewCell"), `generateButton`.
class PickCategoryViewController : public BaseViewController,
                                   public kit::CollectionViewDataSource,
                                   public kit::CollectionViewDelegate,
                                   public PickCategoryTableViewCellDelegate,
                                   public UseThisModelViewControllerDelegate,
                                   public PhotoCheckerDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::pickCategory;
    static constexpr const char* catalogueCollection = "realisticAiCategories";
    static constexpr double rowHeight = 202;
    static constexpr int trainingCounter = 45;
    static constexpr int newPackCounter = 5;
    static constexpr const char* generateBackground = "photo_generate_image";

    PickCategoryViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> backButton() { return outlet<kit::Button>("backButton"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::TableView> categoryTableView() {
        return outlet<kit::TableView>("categoryTableView");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> generateButton() {
        return outlet<kit::Button>("generateButton");
    }

    std::vector<std::vector<PickCategoryModel>> categoryModels;
    std::vector<PickCategoryModel> selectedModels;
    // Set by the opener when the user already has a model: Generate then asks for a new pack.
    bool cameFromCheckPage = false;
    std::optional<std::string> genderRaw;
    std::shared_ptr<PickCategoryViewModel> viewModel;

    // Rows by category, in the order each category first appears.
    [[nodiscard]] static std::vector<std::vector<PickCategoryModel>>
    groupByCategory(const cloud::QuerySnapshot& snapshot);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void generateTapped();
    void backTapped();
    void refreshGenerateButton();

    // Rows
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;

    void handleOutput(const PickCategoryModelOutput& output) override;
    void useThisModelConfirmed() override;
    void trainRequestStatusDidChange(TrainRequestStatus status) override;
    void packRequestStatusDidChange(PackRequestStatus status) override;

  private:
    void fetchCatalogue();
    void generate();
    void requestFailed();
    void requestSucceeded(int counter);

    bool requesting_ = false;
};

} // namespace lumo
