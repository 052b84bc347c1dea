/*
 * Fills a subject row from a model and the shared configuration, and swaps its picture with the
 * selection state. Text and look come from configure, the picture from setSelected alone.
 */
#include "MorrowFeedback/FeedbackOptionCell.h"

#include "MorrowFeedback/resource_bundle_accessor.h"

namespace morrow {

FeedbackOptionCell::FeedbackOptionCell()
    : kit::TableViewCell(reuseIdentifier), containerView(std::make_shared<kit::View>()),
      imgSelection(std::make_shared<kit::ImageView>()), lblTitle(std::make_shared<kit::Label>()) {
    addChild("containerView", containerView);
    addChild("imgSelection", imgSelection);
    addChild("lblTitle", lblTitle);
    // Gives a new row its unselected picture before anyone configures it.
    setSelected(false);
}

void FeedbackOptionCell::configure(const FeedbackModel& model, const FeedbackConfig& config) {
    lblTitle->setText(model.title);
    // An unset colour or font leaves the part as it was.
    if (config.cellTextColor) lblTitle->setTextColor(*config.cellTextColor);
    if (config.cellTextFont) lblTitle->setFont(config.cellTextFont->name, config.cellTextFont->size);
    if (config.cellBackgroundColor) containerView->setBackgroundColor(*config.cellBackgroundColor);
    containerView->setCornerRadius(config.cellCornerRadius.value_or(10));
}

void FeedbackOptionCell::setSelected(bool selected) {
    kit::TableViewCell::setSelected(selected);
    auto path = moduleImagePath(selected ? selectedImageName : unselectedImageName);
    // Without a picture file the image is cleared, so the previous state's picture cannot linger.
    if (path)
        imgSelection->setImageFile(path->string());
    else
        imgSelection->clearImage();
}

} // namespace morrow
