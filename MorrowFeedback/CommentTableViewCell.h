#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/TextView.h"
#include "MorrowFeedback/CommentTableViewCellDelegate.h"

#include <memory>

namespace morrow {

// The comment row: parts `containerView` and `commentTextView`. Shows a grey placeholder until
// the user types; a line break ends editing (and stays in the text).
class CommentTableViewCell : public kit::TableViewCell, public kit::TextViewDelegate {
  public:
    static constexpr const char* reuseIdentifier = "CommentTableViewCell";
    static constexpr const char* placeholderText = "Tell us about the problem";
    static kit::Color placeholderColor() { return {143 / 255.0, 146 / 255.0, 160 / 255.0, 1}; }

    CommentTableViewCell();

    std::shared_ptr<kit::View> containerView;
    std::shared_ptr<kit::TextView> commentTextView;
    std::weak_ptr<CommentTableViewCellDelegate> delegate;

    // Wires the text view to this cell (once the cell is owned by a shared pointer).
    void awakeFromNib() override;
    // True while the grey placeholder stands in for an empty comment.
    [[nodiscard]] bool showsPlaceholder() const { return showsPlaceholder_; }

    void textViewDidBeginEditing(kit::TextView&) override;
    bool textViewShouldChangeText(kit::TextView&, const std::string& text) override;
    void textViewDidChange(kit::TextView&) override;
    void textViewDidEndEditing(kit::TextView&) override;

  private:
    void showPlaceholder();
    bool showsPlaceholder_ = false;
    bool lineBreakTyped_ = false;
};

} // namespace morrow
