#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/TextView.h"
#include "Lumo/video/VideoGeneratorDelegate.h"
#include "Lumo/video/VideoPromptTableViewCellDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The video tab's prompt card. The prompt lives in the shared video generator: the card shows it,
// writes every change back, and follows prompts set elsewhere through the generator's delegate.
// Parts `videoTextView`, `placeHolder`, `randomButton` (dice), `closeButton` (clear),
// `generateButton`.
class VideoPromptTableViewCell : public kit::TableViewCell,
                                 public kit::TextViewDelegate,
                                 public VideoGeneratorDelegate {
  public:
    static constexpr const char* reuseIdentifier = "VideoPromptTableViewCell";

    VideoPromptTableViewCell();

    std::shared_ptr<kit::TextView> videoTextView;
    std::shared_ptr<kit::Label> placeHolder;
    std::shared_ptr<kit::Button> randomButton;
    std::shared_ptr<kit::Button> closeButton;
    std::shared_ptr<kit::Button> generateButton;
    std::weak_ptr<VideoPromptTableViewCellDelegate> delegate;

    void awakeFromNib() override;
    void configure(std::weak_ptr<VideoPromptTableViewCellDelegate> owner);

    void closeButtonTapped();
    void randomButtonTapped();
    void generateButtonTapped();

    void textViewDidBeginEditing(kit::TextView&) override;
    void textViewDidEndEditing(kit::TextView&) override;
    void textViewDidChange(kit::TextView&) override;
    void promptDidChange(const std::optional<std::string>& prompt) override;

    // The prompt without surrounding blanks and line breaks: what decides whether there is one.
    [[nodiscard]] static std::string trimmed(const std::string& text);

  private:
    void applyButtonLook(const std::string& prompt);
};

} // namespace lumo
