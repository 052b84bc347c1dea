#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/TextView.h"
#include "Lumo/art/PhotoGeneratorDelegate.h"
#include "Lumo/art/PromptCellDelegate.h"
#include "Lumo/art/RatioMeasure.h"

#include <array>
#include <memory>

namespace lumo {

// The prompt card of the art tab: the prompt, the dice and clear buttons, the three aspect-ratio
// buttons, the style strip and "Generate". It shows what the photo generator holds and writes
// every change back. Parts `containerView`, `photoTextView`, `closeButton`, `randomButton`,
// `ratioView`, `ratioLabel`, `firstRatioButton`, `seconRatioButton`, `thirdRatioButton`,
// `styleLabel`, `styleCollectionView` (cells "StyleCollectionViewCell"), `generateButton`,
// `placeHolder`.
class PromptTableViewCell : public kit::TableViewCell,
                            public kit::TextViewDelegate,
                            public kit::CollectionViewDataSource,
                            public kit::CollectionViewDelegate,
                            public PhotoGeneratorDelegate {
  public:
    static constexpr const char* reuseIdentifier = "PromptTableViewCell";
    // A ratio button the selected style does not allow is shown this faint.
    static constexpr double disallowedRatioAlpha = 0.4;
    PromptTableViewCell();

    std::shared_ptr<kit::View> containerView;
    std::shared_ptr<kit::TextView> photoTextView;
    std::shared_ptr<kit::Button> closeButton;
    std::shared_ptr<kit::Button> randomButton;
    std::shared_ptr<kit::View> ratioView;
    std::shared_ptr<kit::Label> ratioLabel;
    std::shared_ptr<kit::Button> firstRatioButton;
    std::shared_ptr<kit::Button> seconRatioButton;
    std::shared_ptr<kit::Button> thirdRatioButton;
    std::shared_ptr<kit::Label> styleLabel;
    std::shared_ptr<kit::CollectionView> styleCollectionView;
    std::shared_ptr<kit::Button> generateButton;
    std::shared_ptr<kit::Label> placeHolder;

    std::weak_ptr<PromptCellDelegate> delegate;

    void awakeFromNib() override;
    // Shows the generator's prompt, style and ratio; the card becomes the generator's delegate.
    void configure();

    void closeButtonTapped();
    void randomButtonTapped();
    void firstRatioButtonTapped() { ratioTapped(RatioMeasure::first); }
    void secondRatioButtonTapped() { ratioTapped(RatioMeasure::second); }
    void thirdRatioButtonTapped() { ratioTapped(RatioMeasure::third); }
    void generateButtonTapped();
    // Enables the ratios the selected style's model accepts (all without a style), falls back to
    // the first when the chosen one is not among them, and marks the chosen one.
    void refreshRatioButtons();

    // Text input
    void textViewDidBeginEditing(kit::TextView&) override;
    void textViewDidChange(kit::TextView&) override;
    void textViewDidEndEditing(kit::TextView&) override;

    // Style strip
    int numberOfItems(kit::CollectionView&, int section) override;
    std::shared_ptr<kit::ReusableCell> cellForItem(kit::CollectionView&, kit::IndexPath indexPath) override;
    std::optional<kit::Size> sizeForItem(kit::CollectionView&, kit::IndexPath) override;
    void didSelectItem(kit::CollectionView&, kit::IndexPath indexPath) override;

    void handleOutput(const PhotoGeneratorOutput& output) override;

    // When the prompt last began editing (main-queue clock); none before the first time.
    [[nodiscard]] std::optional<double> editingBeganAt() const { return editingBeganAt_; }

    // Whether a prompt holds more than whitespace and line breaks.
    [[nodiscard]] static bool isBlank(const std::string& text);

  private:
    std::optional<double> editingBeganAt_;
    void ratioTapped(RatioMeasure ratio);
    void applyButtonLook(const std::string& prompt);
    void showSelectedStyle();
    [[nodiscard]] std::array<std::shared_ptr<kit::Button>, 3> ratioButtons() const {
        return {firstRatioButton, seconRatioButton, thirdRatioButton};
    }
};

} // namespace lumo
