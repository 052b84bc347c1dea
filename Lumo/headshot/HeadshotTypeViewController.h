/*
 * Declares the guidance screen, which is its own list's data source and delegate. It keeps no data
 * of its own: rows come from a shared static list, and views are looked up by outlet name at each
 * call. Layout values that depend on the display are worked out from the window's height.
 */
#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/LayoutConstraint.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"

namespace lumo {

// What good and bad selfies look like, before the user picks theirs. Layout "HeadshotType";
// outlets `backButton`, `titleLabel`, `titleTopConstraint`, `typeTableView` (rows
// "TypeTableViewCell"), `uploadButton`.
class HeadshotTypeViewController : public BaseViewController,
                                   public kit::CollectionViewDataSource,
                                   public kit::CollectionViewDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::headshotType;
    // Each row takes this fixed height whatever its text, so two rows fill 466.
    static constexpr double rowHeight = 233;

    HeadshotTypeViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> backButton() { return outlet<kit::Button>("backButton"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    // A constraint rather than a view: loading changes its constant to move the title down or up.
    [[nodiscard]] std::shared_ptr<kit::LayoutConstraint> titleTopConstraint() {
        return outlet<kit::LayoutConstraint>("titleTopConstraint");
    }
    [[nodiscard]] std::shared_ptr<kit::TableView> typeTableView() {
        return outlet<kit::TableView>("typeTableView");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> uploadButton() { return outlet<kit::Button>("uploadButton"); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void uploadTapped();
    void backTapped();

    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;

  private:
    // Read afresh at each call, both for the title's gap and for each cell's configuration, so
    // nothing is cached if the window changes.
    [[nodiscard]] static double screenHeight();
};

} // namespace lumo
