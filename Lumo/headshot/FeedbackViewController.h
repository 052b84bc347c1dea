/*
 * Declares the feedback form as both a screen and the delegate of its own text field. The buttons
 * lead to closeTapped and submitTapped, while the field's callbacks only adjust the hint. The
 * opener sets `delegate` before the user submits, and the text reaches it when the dismissal
 * completes.
 */
#pragma once

#include "Kit/Foundation/Subscription.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/LayoutConstraint.h"
#include "Kit/UI/TextView.h"
#include "Lumo/app/BaseViewController.h"
#include "Lumo/app/ScreenNames.h"
#include "Lumo/headshot/FeedbackDelegate.h"

#include <memory>
#include <string>

namespace lumo {

// "What’s wrong with that photo?": a short form whose text goes to the feedback mail. Layout
// "Feedback"; outlets `closeButton`, `topImage`, `titleLabel`, `feedBackTextView`, `submitButton`,
// `placeHolder`, `containerView`, `containerViewConstant` (the form's bottom, above the keyboard).
class FeedbackViewController : public BaseViewController, public kit::TextViewDelegate {
  public:
    static constexpr kit::ScreenName screenName = Screens::feedback;
    // Seconds the form takes to follow the keyboard up or down.
    static constexpr double keyboardAnimationDuration = 0.15;
    // Space between the field's edge and its text.
    static constexpr double textInset = 16;

    FeedbackViewController() : BaseViewController(screenName) {}

    [[nodiscard]] std::shared_ptr<kit::Button> closeButton() { return outlet<kit::Button>("closeButton"); }
    [[nodiscard]] std::shared_ptr<kit::ImageView> topImage() { return outlet<kit::ImageView>("topImage"); }
    [[nodiscard]] std::shared_ptr<kit::Label> titleLabel() { return outlet<kit::Label>("titleLabel"); }
    [[nodiscard]] std::shared_ptr<kit::TextView> feedBackTextView() {
        return outlet<kit::TextView>("feedBackTextView");
    }
    [[nodiscard]] std::shared_ptr<kit::Button> submitButton() { return outlet<kit::Button>("submitButton"); }
    [[nodiscard]] std::shared_ptr<kit::Label> placeHolder() { return outlet<kit::Label>("placeHolder"); }
    [[nodiscard]] std::shared_ptr<kit::View> containerView() { return outlet<kit::View>("containerView"); }
    [[nodiscard]] std::shared_ptr<kit::LayoutConstraint> containerViewConstant() {
        return outlet<kit::LayoutConstraint>("containerViewConstant");
    }

    // Held weakly, so the form does not keep its opener alive; if the opener is gone at
    // submission, the text is dropped.
    std::weak_ptr<FeedbackDelegate> delegate;

    // The text without blanks and line breaks at either end.
    [[nodiscard]] static std::string trimmed(const std::string& text);

    void viewDidLoad() override;
    // Starts following the keyboard; viewDidDisappear stops it, so the form reacts only while it
    // is on screen.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void closeTapped();
    void submitTapped();

    void textViewDidBeginEditing(kit::TextView& view) override;
    void textViewDidChange(kit::TextView& view) override;
    void textViewDidEndEditing(kit::TextView& view) override;

  private:
    // Holds the show and hide observers together, so clearing it ends both.
    kit::SubscriptionBag keyboardObservers_;
    // Goes from false to true on the first accepted submission and is not set back, so a form
    // object serves one submission.
    bool submitted_ = false;
};

} // namespace lumo
