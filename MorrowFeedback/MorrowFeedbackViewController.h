#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/Services/MailComposer.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/LayoutConstraint.h"
#include "Kit/UI/ViewController.h"
#include "MorrowFeedback/CommentTableViewCellDelegate.h"
#include "MorrowFeedback/FeedbackConfig.h"
#include "MorrowFeedback/FeedbackModel.h"
#include "MorrowFeedback/FeedbackOptionCell.h"

#include <memory>
#include <optional>
#include <string>

namespace morrow {

// The feedback form: pick a subject, write a comment, submit to open the mail composer. Layout
// "MorrowFeedback" (scene "MorrowFeedbackViewController" of the module's layout "SendFeedback");
// outlets `btnClose`, `btnSubmit`, `lblTitle`, `tblList` (section 0: "FeedbackOptionCell" rows,
// section 1: one "CommentTableViewCell") and `pageTopConstraint` (the page's vertical origin,
// moved up by the keyboard's height while it shows).
class MorrowFeedbackViewController : public kit::ViewController,
                                     public kit::CollectionViewDataSource,
                                     public kit::CollectionViewDelegate,
                                     public CommentTableViewCellDelegate {
  public:
    static constexpr kit::ScreenName screenName{"SendFeedback", "MorrowFeedbackViewController"};
    // The form closes this long after the mail composer has.
    static constexpr double dismissDelayAfterMail = 0.12;
    static constexpr double keyboardAnimationDuration = 0.05;
    static constexpr double headerHeight = 40;
    static constexpr double optionRowHeight = 56;
    static constexpr double commentRowHeight = 180;
    static constexpr int subjectSection = 0;
    static constexpr int commentSection = 1;

    static constexpr const char* selectSubjectHeader = "Select a subject";
    static constexpr const char* commentHeader = "Comment";
    static constexpr const char* submitTitle = "Submit";
    static constexpr const char* noSubjectAlert = "Please select subject";
    static constexpr const char* noCommentAlert = "Please write comment";
    static constexpr const char* noMailTitle = "E-mail Problem";
    static constexpr const char* noMailMessage = "Your email app is not configured";
    static constexpr const char* alertButtonTitle = "Ok";
    // The close button's picture, from the module's bundle.
    static constexpr const char* closeImageName = "close_icon";
    static kit::Color defaultHeaderColor() { return {143 / 255.0, 146 / 255.0, 160 / 255.0, 1}; }

    MorrowFeedbackViewController() : kit::ViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> btnClose() { return outlet<kit::Button>("btnClose"); }
    [[nodiscard]] std::shared_ptr<kit::Button> btnSubmit() { return outlet<kit::Button>("btnSubmit"); }
    [[nodiscard]] std::shared_ptr<kit::Label> lblTitle() { return outlet<kit::Label>("lblTitle"); }
    [[nodiscard]] std::shared_ptr<kit::TableView> tblList() { return outlet<kit::TableView>("tblList"); }
    [[nodiscard]] std::shared_ptr<kit::LayoutConstraint> pageTopConstraint() {
        return outlet<kit::LayoutConstraint>("pageTopConstraint");
    }

    // Set before the form loads.
    std::optional<FeedbackConfig> config;
    std::optional<FeedbackModel> selectedFeedback;
    // None until the user has typed; then the text as it stands.
    std::optional<std::string> comment;
    std::weak_ptr<FeedbackOptionCell> selectedCell;
    bool isKeyboardShow = false;

    void viewDidLoad() override;
    void btnCloseTapped();
    void btnSubmitTapped();

    // The mail to send for the current choice and comment.
    [[nodiscard]] std::string mailBody() const;

    // List
    int numberOfSections(kit::CollectionView&) override { return 2; }
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    double heightForHeader(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::View> viewForHeader(kit::CollectionView&, int section) override;

    void commentDidChange(const std::string& text) override;

  private:
    void setSubmitActive(bool active);
    void showAlert(const std::string& title, const std::string& message);
    void mailComposerFinished(kit::MailComposeResult result);
    [[nodiscard]] std::shared_ptr<kit::View> makeHeader(const std::string& title) const;

    std::shared_ptr<kit::View> subjectHeader_;
    std::shared_ptr<kit::View> commentHeaderView_;
    // The chosen subject's row (titles need not be unique).
    std::optional<int> selectedRow_;
    kit::SubscriptionBag keyboardObservers_;
    kit::Subscription dismissAfterMail_;
    // From the moment the composer opens: a second tap on Submit opens nothing more.
    bool composing_ = false;
};

} // namespace morrow
