/*
 * Runs the comment row's text view and passes each reported change to a weakly held delegate. The
 * placeholder is ordinary text inside the view, so a flag tells it apart from typed words. A typed
 * line break is noticed before the change and acted on after it.
 */
#include "MorrowFeedback/CommentTableViewCell.h"

#include <algorithm>
#include <utility>

namespace morrow {

CommentTableViewCell::CommentTableViewCell()
    : kit::TableViewCell(reuseIdentifier), containerView(std::make_shared<kit::View>()),
      commentTextView(std::make_shared<kit::TextView>()) {
    addChild("containerView", containerView);
    addChild("commentTextView", commentTextView);
    commentTextView->setCornerRadius(10);
    commentTextView->setReturnKeyType(kit::ReturnKeyType::done);
    showPlaceholder();
}

void CommentTableViewCell::awakeFromNib() {
    commentTextView->setDelegate(std::dynamic_pointer_cast<kit::TextViewDelegate>(shared_from_this()));
}

void CommentTableViewCell::showPlaceholder() {
    showsPlaceholder_ = true;
    commentTextView->setText(placeholderText);
    commentTextView->setTextColor(placeholderColor());
}

void CommentTableViewCell::textViewDidBeginEditing(kit::TextView& textView) {
    // A comment already typed is kept when editing starts again; only the placeholder is cleared.
    if (!showsPlaceholder_) return;
    showsPlaceholder_ = false;
    textView.setText("");
    textView.setTextColor(kit::Color::white());
}

bool CommentTableViewCell::textViewShouldChangeText(kit::TextView& textView, const std::string& text) {
    // A new line break is the "done" key: the keyboard goes once the text has taken it.
    auto breaks = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    // Going from "a" to "a\n" raises the count from 0 to 1 and sets the flag; deleting a break
    // does not.
    lineBreakTyped_ = breaks(text) > breaks(textView.text());
    return true;
}

void CommentTableViewCell::textViewDidChange(kit::TextView& textView) {
    if (auto target = delegate.lock()) target->commentDidChange(textView.text());
    // The exchange resets the flag before editing ends, so one break ends editing once.
    if (std::exchange(lineBreakTyped_, false)) textView.endEditing();
}

void CommentTableViewCell::textViewDidEndEditing(kit::TextView& textView) {
    if (textView.text().empty()) showPlaceholder();
}

} // namespace morrow
