/*
 * Declares the row that shows one subject in the feedback form, built in code and filled by its
 * list's data source.
 */
#pragma once

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "MorrowFeedback/FeedbackConfig.h"
#include "MorrowFeedback/FeedbackModel.h"

namespace morrow {

// One subject row: parts `containerView`, `imgSelection` and `lblTitle`. Its selection picture
// follows setSelected.
class FeedbackOptionCell : public kit::TableViewCell {
  public:
    static constexpr const char* reuseIdentifier = "FeedbackOptionCell";
    // Base names looked up in the module's bundle, one for each selection state.
    static constexpr const char* selectedImageName = "feedback_selected_icon";
    static constexpr const char* unselectedImageName = "feedback_unselected_icon";

    FeedbackOptionCell();

    std::shared_ptr<kit::View> containerView;
    std::shared_ptr<kit::ImageView> imgSelection;
    std::shared_ptr<kit::Label> lblTitle;

    // Leaves the selection picture alone, so a reused row needs setSelected as well.
    void configure(const FeedbackModel& model, const FeedbackConfig& config);
    void setSelected(bool selected) override;
};

} // namespace morrow
