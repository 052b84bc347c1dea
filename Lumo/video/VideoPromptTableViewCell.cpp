/*
 * Edits the prompt held by the shared VideoGenerator. Typing, the dice and the clear button each
 * write to the generator, whose delegate call comes back as promptDidChange and restyles the
 * generate button. configure has to run before the card is used, and once a shared_ptr owns the
 * cell, since it registers the cell with both the text view and the generator. A tap on generate
 * is passed to the owner, which the cell holds weakly.
 */
#include "Lumo/video/VideoPromptTableViewCell.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Lumo/art/ContentCatalogue.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

VideoPromptTableViewCell::VideoPromptTableViewCell()
    : kit::TableViewCell("VideoPromptTableViewCell"), videoTextView(std::make_shared<kit::TextView>()),
      placeHolder(std::make_shared<kit::Label>()), randomButton(std::make_shared<kit::Button>()),
      closeButton(std::make_shared<kit::Button>()), generateButton(std::make_shared<kit::Button>()) {
    addChild("videoTextView", videoTextView);
    addChild("placeHolder", placeHolder);
    addChild("randomButton", randomButton);
    addChild("closeButton", closeButton);
    addChild("generateButton", generateButton);
}

void VideoPromptTableViewCell::awakeFromNib() {
    placeHolder->setText(kit::localized("video_prompt_placeholder"));
    generateButton->setCornerRadius(20);
    randomButton->setImageName("dice_icon");
    closeButton->setImageName("clear_icon");
    randomButton->onTap(kit::weakAction(*this, &VideoPromptTableViewCell::randomButtonTapped));
    closeButton->onTap(kit::weakAction(*this, &VideoPromptTableViewCell::closeButtonTapped));
    generateButton->onTap(kit::weakAction(*this, &VideoPromptTableViewCell::generateButtonTapped));
}

std::string VideoPromptTableViewCell::trimmed(const std::string& text) {
    constexpr const char* blanks = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    // For " a b\n" the first non-blank is at 1 and the last at 3, so substr(1, 3) gives "a b". The
    // check above rules out all-blank text, so the second search finds something.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void VideoPromptTableViewCell::configure(std::weak_ptr<VideoPromptTableViewCellDelegate> owner) {
    delegate = std::move(owner);
    auto self = std::dynamic_pointer_cast<VideoPromptTableViewCell>(shared_from_this());
    videoTextView->setDelegate(self);
    auto& generator = VideoGenerator::shared();
    // The generator has a single delegate, so the cell configured last is the one whose button
    // follows the prompt.
    generator.delegate = self;
    const std::string& prompt = generator.currentUserPrompt();
    placeHolder->setAlpha(prompt.empty() ? 1 : 0);
    generateButton->setTitle(kit::localized("Generate"));
    videoTextView->setText(prompt);
    applyButtonLook(prompt);
}

void VideoPromptTableViewCell::applyButtonLook(const std::string& prompt) {
    // A prompt of blanks alone, such as two spaces, disables the button just as an empty one does.
    if (trimmed(prompt).empty()) {
        generateButton->setBackgroundImageName("");
        generateButton->setBackgroundColor(kit::namedColorOrWhite("textView_color"));
        generateButton->setEnabled(false);
        generateButton->setTitleColor(kit::namedColorOrWhite("generate_none_enable_title"));
    } else {
        generateButton->setBackgroundImageName("photo_generate_image");
        generateButton->setEnabled(true);
        generateButton->setTitleColor(kit::namedColorOrWhite("title_color"));
    }
}

void VideoPromptTableViewCell::textViewDidBeginEditing(kit::TextView& view) {
    if (trimmed(view.text()).empty()) placeHolder->setAlpha(0);
}

void VideoPromptTableViewCell::textViewDidEndEditing(kit::TextView& view) {
    if (trimmed(view.text()).empty()) placeHolder->setAlpha(1);
}

void VideoPromptTableViewCell::textViewDidChange(kit::TextView& view) {
    const std::string text = view.text();
    // applyButtonLook is not called here: the generator's call to promptDidChange brings the
    // button up to date.
    VideoGenerator::shared().setCurrentUserPrompt(text);
    placeHolder->setAlpha(trimmed(text).empty() ? 1 : 0);
}

void VideoPromptTableViewCell::promptDidChange(const std::optional<std::string>& prompt) {
    if (prompt) applyButtonLook(*prompt);
}

void VideoPromptTableViewCell::closeButtonTapped() {
    VideoGenerator::shared().setCurrentUserPrompt("");
    videoTextView->setText("");
    placeHolder->setAlpha(1);
    videoTextView->endEditing();
}

void VideoPromptTableViewCell::randomButtonTapped() {
    auto prompt = catalogue::randomPrompt(catalogue::videoPromptList());
    if (!prompt) return;
    videoTextView->setText(*prompt);
    placeHolder->setAlpha(0);
    videoTextView->endEditing();
    // The text is read back from the view, so the generator gets exactly what the view holds.
    VideoGenerator::shared().setCurrentUserPrompt(videoTextView->text());
}

void VideoPromptTableViewCell::generateButtonTapped() {
    // The check reads the generator's prompt, the value a request sends, not the text view, so a
    // blank one does not reach the owner.
    if (trimmed(VideoGenerator::shared().currentUserPrompt()).empty()) return;
    if (auto owner = delegate.lock()) owner->generate();
}

} // namespace lumo
