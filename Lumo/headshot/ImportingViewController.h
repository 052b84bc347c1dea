#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/Label.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/headshot/ImportingViewControllerDelegate.h"
#include "Lumo/headshot/PhotoCheckerDelegate.h"

#include <memory>
#include <string>

namespace lumo {

// The sheet that runs the photo check over the selection and counts the photos done.
// It cannot be swiped away while the check runs; Cancel stops it. Layout "Importing"; outlets
// `titleLabel`, `descLabel` (the progress), `cancelButton`, `importView` (the card, blurred beneath).
class ImportingViewController : public BaseViewController, public PhotoCheckerDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::importing;
    // Marks the blur band added beneath the card, so it is added once.
    static constexpr int blurTag = 878593;
    static constexpr double sheetHeight = 300;

    ImportingViewController();

    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Label> descLabel() { return outlet<kit::Label>("descLabel"); }
    [[nodiscard]] std::shared_ptr<kit::Button> cancelButton() { return outlet<kit::Button>("cancelButton"); }
    [[nodiscard]] std::shared_ptr<kit::View> importView() { return outlet<kit::View>("importView"); }

    std::weak_ptr<ImportingViewControllerDelegate> delegate;

    // "03/12": photos done, at least two digits, and the photos in the run.
    [[nodiscard]] static std::string progressText(int done, int total);
    // The title of the alert for a selection that did not pass.
    [[nodiscard]] static std::string rejectionTitle(int invalidCount, int assetCount);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void cancelTapped();

    void photoCheckDidAdvance(int index) override;
    void photoCheckDidFinish(AssetCatalogStatus status, int invalidCount) override;

  private:
    void showRejection(int invalidCount);
    // Leaves, then tells the selection screen.
    void finish(void (ImportingViewControllerDelegate::*report)());

    bool started_ = false;
    bool finished_ = false;
};

} // namespace lumo
