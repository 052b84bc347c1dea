/*
 * Runs the feedback form: it fills in the texts, keeps the form above the keyboard, shows or hides
 * the hint over the field, and hands the typed text to the delegate. The delegate is called only
 * after the form has been dismissed. Blank text is refused with an alert and the form stays open.
 * Once a submission is accepted, `submitted_` blocks both buttons for good, so one form delivers
 * at most one text.
 */
#include "Lumo/headshot/FeedbackViewController.h"

#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/UI/Action.h"
#include "Lumo/headshot/LaidOutGradient.h"
#include "Lumo/support/AlertHelper.h"

namespace lumo {

namespace {
std::shared_ptr<FeedbackViewController> screenOf(const std::weak_ptr<kit::ViewController>& weak) {
    return std::dynamic_pointer_cast<FeedbackViewController>(weak.lock());
}
} // namespace

// Cuts from the first to the last non-blank character, both included. For "  hi \n" these sit at 2
// and 3, so two characters are kept. Text made only of blanks has no first one and gives "".
std::string FeedbackViewController::trimmed(const std::string& text) {
    constexpr const char* blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

void FeedbackViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    closeButton()->setImageName("close_icon");
    placeHolder()->setText(kit::localized("Write your feedback here..."));
    titleLabel()->setText(kit::localized("What’s wrong with\nthat photo?"));
    topImage()->setImageNamed("dislike_icon");
    containerView()->setCornerRadius(24);
    containerViewConstant()->setConstant(0);
    titleLabel()->setNumberOfLines(0);
    submitButton()->setTitle(kit::localized("Submit"));
    auto field = feedBackTextView();
    field->setContentInset(textInset);
    // The field reports its edits to this object, which is what drives the hint in the textView
    // methods below.
    field->setDelegate(std::dynamic_pointer_cast<FeedbackViewController>(shared_from_this()));
    // A tap anywhere ends editing; the touch still reaches the field and the buttons.
    view().addTapGesture(kit::weakAction(*this, &FeedbackViewController::endEditing), false);
    closeButton()->onTap(kit::weakAction(*this, &FeedbackViewController::closeTapped));
    submitButton()->onTap(kit::weakAction(*this, &FeedbackViewController::submitTapped));
}

void FeedbackViewController::viewWillAppear(bool /*animated*/) {
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto& center = kit::NotificationCenter::defaultCenter();
    // Emptied first, so appearing twice in a row does not leave two sets of observers.
    keyboardObservers_.clear();
    keyboardObservers_ +=
        center.observe(kit::keyboardWillShowNotification, [weak](const kit::Notification& note) {
            auto self = screenOf(weak);
            if (!self) return;
            double height = 0;
            if (auto it = note.userInfo.find("height"); it != note.userInfo.end())
                if (const auto* value = std::any_cast<double>(&it->second)) height = *value;
            // A negative constant lifts the form: a keyboard 300 high sets -300, and hiding it
            // goes back to 0. A note without a height, or with one that is not a double, leaves
            // the form at 0.
            self->containerViewConstant()->setConstant(-height, keyboardAnimationDuration);
        });
    keyboardObservers_ += center.observe(kit::keyboardWillHideNotification, [weak](const kit::Notification&) {
        if (auto self = screenOf(weak))
            self->containerViewConstant()->setConstant(0, keyboardAnimationDuration);
    });
}

void FeedbackViewController::viewDidAppear(bool /*animated*/) {
    addStandardGradientWhenLaidOut(submitButton());
}

void FeedbackViewController::viewDidDisappear(bool /*animated*/) {
    keyboardObservers_.clear();
}

void FeedbackViewController::closeTapped() {
    if (submitted_) return;
    dismiss(true);
}

void FeedbackViewController::submitTapped() {
    if (submitted_) return;
    const std::string text = feedBackTextView()->text();
    // Trimming serves only this test; the delegate gets the text exactly as typed.
    if (trimmed(text).empty()) {
        AlertHelper::showAlert(shared_from_this(), kit::localized("Please add something"), "",
                               kit::AlertStyle::alert, {AlertButtonType::OK}, [](AlertButtonType) {});
        return;
    }
    // Set before the dismissal starts, so a tap during the animation can neither send again nor
    // dismiss twice.
    submitted_ = true;
    endEditing();
    std::weak_ptr<FeedbackDelegate> target = delegate;
    // The text is captured by value because this runs once the form has gone, and a receiver that
    // no longer exists is skipped.
    dismiss(true, [target, text] {
        if (auto receiver = target.lock()) receiver->feedbackSubmitted(text);
    });
}

void FeedbackViewController::textViewDidBeginEditing(kit::TextView& view) {
    if (trimmed(view.text()).empty()) placeHolder()->setAlpha(0);
}

void FeedbackViewController::textViewDidChange(kit::TextView& view) {
    // Deleting everything brings the hint back while the field is still being edited; typing only
    // spaces keeps it visible.
    placeHolder()->setAlpha(trimmed(view.text()).empty() ? 1 : 0);
}

void FeedbackViewController::textViewDidEndEditing(kit::TextView& view) {
    if (trimmed(view.text()).empty()) placeHolder()->setAlpha(1);
}

} // namespace lumo
