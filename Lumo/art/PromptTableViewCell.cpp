/*
 * Lets the user compose a picture request: prompt text, aspect ratio and style. The card writes
 * each choice straight into the shared PhotoGenerator and draws itself from there, so a reused
 * cell shows the current state after configure(). Changes to prompt and style come back as
 * generator events in handleOutput, which updates the Generate button and the ratio buttons. The
 * constructor makes the parts, awakeFromNib wires them, and configure() must follow before the
 * card is shown.
 */
#include "Lumo/art/PromptTableViewCell.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/UI/Action.h"
#include "Lumo/art/ContentCatalogue.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/art/StyleCollectionViewCell.h"

#include <algorithm>

namespace lumo {

namespace {

// Makes a child view, adds it to the owner under the given name and returns it, so the card can
// reach the part through a field without a lookup.
template <typename T> std::shared_ptr<T> part(kit::View& owner, const char* name) {
    auto view = std::make_shared<T>();
    owner.addChild(name, view);
    return view;
}

} // namespace

// Creates the parts and nothing more. Wiring needs shared_from_this, which works once a shared_ptr
// owns the cell, so it waits for awakeFromNib.
PromptTableViewCell::PromptTableViewCell() : kit::TableViewCell(reuseIdentifier) {
    containerView = part<kit::View>(*this, "containerView");
    photoTextView = part<kit::TextView>(*this, "photoTextView");
    placeHolder = part<kit::Label>(*this, "placeHolder");
    closeButton = part<kit::Button>(*this, "closeButton");
    randomButton = part<kit::Button>(*this, "randomButton");
    ratioView = part<kit::View>(*this, "ratioView");
    ratioLabel = part<kit::Label>(*this, "ratioLabel");
    firstRatioButton = part<kit::Button>(*this, "firstRatioButton");
    seconRatioButton = part<kit::Button>(*this, "seconRatioButton");
    thirdRatioButton = part<kit::Button>(*this, "thirdRatioButton");
    styleLabel = part<kit::Label>(*this, "styleLabel");
    styleCollectionView = part<kit::CollectionView>(*this, "styleCollectionView");
    generateButton = part<kit::Button>(*this, "generateButton");
}

// An empty text counts as blank, since all_of holds for an empty range. " \n" is blank and " a" is
// not; bytes other than these six ASCII characters count as text.
bool PromptTableViewCell::isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

void PromptTableViewCell::awakeFromNib() {
    styleCollectionView->registerCell(StyleCollectionViewCell::reuseIdentifier,
                                      [] { return std::make_shared<StyleCollectionViewCell>(); });
    auto self = std::dynamic_pointer_cast<PromptTableViewCell>(shared_from_this());
    styleCollectionView->setDataSource(self);
    styleCollectionView->setDelegate(self);
    kit::CollectionLayout layout;
    // The style strip scrolls sideways. Its top and bottom insets of 16 are also what sizeForItem
    // takes off the height to get the size of the squares.
    layout.scrollDirection = kit::ScrollDirection::horizontal;
    layout.sectionInsetTop = layout.sectionInsetLeft = layout.sectionInsetBottom = layout.sectionInsetRight =
        16;
    styleCollectionView->setLayout(layout);

    closeButton->onTap(kit::weakAction(*this, &PromptTableViewCell::closeButtonTapped));
    randomButton->onTap(kit::weakAction(*this, &PromptTableViewCell::randomButtonTapped));
    firstRatioButton->onTap(kit::weakAction(*this, &PromptTableViewCell::firstRatioButtonTapped));
    seconRatioButton->onTap(kit::weakAction(*this, &PromptTableViewCell::secondRatioButtonTapped));
    thirdRatioButton->onTap(kit::weakAction(*this, &PromptTableViewCell::thirdRatioButtonTapped));
    generateButton->onTap(kit::weakAction(*this, &PromptTableViewCell::generateButtonTapped));
    closeButton->setImageName("clear_icon");
    randomButton->setImageName("dice_icon");
    // The ratio buttons read as the shapes they give.
    for (const auto& button : ratioButtons())
        button->setCornerRadius(10);
    generateButton->setCornerRadius(16);
    generateButton->setClipsToBounds(true);
    firstRatioButton->setTitle("1:1");
    seconRatioButton->setTitle("3:4");
    thirdRatioButton->setTitle("4:3");
    placeHolder->setText(kit::localized("Describe what you want to see"));
    refreshRatioButtons();
}

// Reads everything from the generator, because the cell may be new or reused and its own text and
// colours may be out of date.
void PromptTableViewCell::configure() {
    auto& generator = PhotoGenerator::shared();
    auto self = std::dynamic_pointer_cast<PromptTableViewCell>(shared_from_this());
    styleCollectionView->reloadData();
    // Takes over the generator's single delegate slot, so that typing reaches handleOutput below
    // and switches the Generate button on or off.
    generator.delegate = self;
    placeHolder->setAlpha(generator.currentUserPrompt.empty() ? 1 : 0);
    ratioLabel->setText(kit::localized("Aspect Ratio:"));
    styleLabel->setText(kit::localized("Select Style"));
    generateButton->setTitle(kit::localized("Generate"));
    photoTextView->setDelegate(self);
    photoTextView->setText(generator.currentUserPrompt);
    applyButtonLook(generator.currentUserPrompt);
    // The strip shows the style the generator holds, so a tap on it reads as taking it away.
    showSelectedStyle();
    refreshRatioButtons();
}

void PromptTableViewCell::showSelectedStyle() {
    const auto& selected = PhotoGenerator::shared().currentSelectedStyle;
    if (!selected) return;
    const auto& styles = catalogue::styleList();
    // The position in the catalogue serves as the item index: the third style gives item 2. A
    // style that is not in the catalogue selects nothing.
    auto found = std::find(styles.begin(), styles.end(), *selected);
    if (found != styles.end())
        styleCollectionView->selectItemProgrammatically({0, static_cast<int>(found - styles.begin())}, false);
}

void PromptTableViewCell::applyButtonLook(const std::string& prompt) {
    // Both branches set the picture, the enabled state and the title colour, so the button can
    // switch either way as the text changes. A prompt of spaces alone disables it just as an empty
    // one does.
    if (isBlank(prompt)) {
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

void PromptTableViewCell::closeButtonTapped() {
    // Clearing the generator's prompt sends promptDidChange, which disables Generate when this
    // card is the delegate. The field and the placeholder are then reset by hand to match.
    PhotoGenerator::shared().updatePrompt("");
    photoTextView->setText("");
    placeHolder->setAlpha(1);
    photoTextView->endEditing();
}

void PromptTableViewCell::randomButtonTapped() {
    auto prompt = catalogue::randomPrompt(catalogue::artPromptList());
    // With no prompt to offer, the text already typed stays as it is.
    if (!prompt) return;
    photoTextView->setText(*prompt);
    placeHolder->setAlpha(0);
    photoTextView->endEditing();
    // The generator is given the text as the field now holds it, so the stored prompt and the one
    // on screen agree.
    PhotoGenerator::shared().updatePrompt(photoTextView->text());
}

void PromptTableViewCell::ratioTapped(RatioMeasure ratio) {
    // Stored before the refresh, which reads the selected ratio back from the generator to colour
    // the buttons.
    PhotoGenerator::shared().selectedRatio = ratio;
    refreshRatioButtons();
}

void PromptTableViewCell::refreshRatioButtons() {
    auto& generator = PhotoGenerator::shared();
    // Without a style the ratios of openJourney apply, the same model a PhotoStyle has by default.
    const auto allowed = generator.currentSelectedStyle
                             ? allowedRatios(generator.currentSelectedStyle->modelType)
                             : allowedRatios(AIModels::openJourney);
    // A new style may rule out the ratio chosen earlier. If the third was selected and the new
    // model allows just the first two, the choice falls back to the first. This has to precede the
    // loop, which marks the selected button from the corrected value.
    if (std::find(allowed.begin(), allowed.end(), generator.selectedRatio) == allowed.end())
        generator.selectedRatio = RatioMeasure::first;
    const auto buttons = ratioButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The button's index is taken as the enum value, so the order in ratioButtons() must
        // follow the numeric order of RatioMeasure. Otherwise a button would show the state of
        // another ratio.
        const auto ratio = static_cast<RatioMeasure>(i);
        const bool allows = std::find(allowed.begin(), allowed.end(), ratio) != allowed.end();
        buttons[i]->setEnabled(allows);
        buttons[i]->setAlpha(allows ? 1 : disallowedRatioAlpha);
        buttons[i]->setBackgroundColor(
            kit::namedColorOrWhite(ratio == generator.selectedRatio ? "ratio_selected" : "textView_color"));
        buttons[i]->setSelected(ratio == generator.selectedRatio);
    }
}

void PromptTableViewCell::generateButtonTapped() {
    // Tests the generator's prompt and not the button's look, as that prompt is what the generator
    // holds for the request.
    if (isBlank(PhotoGenerator::shared().currentUserPrompt)) return;
    if (auto screen = delegate.lock()) screen->generateButtonTapped();
}

void PromptTableViewCell::textViewDidBeginEditing(kit::TextView& view) {
    // The art tab compares this time with that of a tap on the list, so the touch that opens the
    // keyboard does not close it at once.
    editingBeganAt_ = kit::MainQueue::main().now();
    if (isBlank(view.text())) placeHolder->setAlpha(0);
}

void PromptTableViewCell::textViewDidChange(kit::TextView& view) {
    const auto text = view.text();
    PhotoGenerator::shared().updatePrompt(text);
    // Shows the placeholder again as soon as the text is deleted, without waiting for the end of
    // editing.
    placeHolder->setAlpha(isBlank(text) ? 1 : 0);
}

void PromptTableViewCell::textViewDidEndEditing(kit::TextView& view) {
    // Undoes the hiding done when editing began, for a user who leaves the field without typing.
    if (isBlank(view.text())) placeHolder->setAlpha(1);
}

int PromptTableViewCell::numberOfItems(kit::CollectionView&, int /*section*/) {
    return static_cast<int>(catalogue::styleList().size());
}

std::shared_ptr<kit::ReusableCell> PromptTableViewCell::cellForItem(kit::CollectionView& view,
                                                                    kit::IndexPath indexPath) {
    auto cell = view.dequeue<StyleCollectionViewCell>(StyleCollectionViewCell::reuseIdentifier, indexPath);
    const auto& styles = catalogue::styleList();
    // An index outside the catalogue returns the cell unconfigured, and a failed dequeue returns
    // null.
    if (cell && indexPath.item >= 0 && indexPath.item < static_cast<int>(styles.size()))
        cell->configure(styles[static_cast<std::size_t>(indexPath.item)]);
    return cell;
}

std::optional<kit::Size> PromptTableViewCell::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    // Squares filling the strip between its insets.
    const auto& layout = view.layout();
    // A strip 132 high with insets of 16 gives squares of 100. Before layout the height may be
    // smaller than the insets; at 20 the result would be -12, which max turns into 0.
    double side =
        std::max(0.0, view.bounds().size.height - layout.sectionInsetTop - layout.sectionInsetBottom);
    return kit::Size{side, side};
}

void PromptTableViewCell::didSelectItem(kit::CollectionView& view, kit::IndexPath indexPath) {
    const auto& styles = catalogue::styleList();
    if (indexPath.item < 0 || indexPath.item >= static_cast<int>(styles.size())) return;
    const auto& style = styles[static_cast<std::size_t>(indexPath.item)];
    auto& generator = PhotoGenerator::shared();
    // A tap on the style already held takes it away, and a tap on another replaces it. The
    // generator's value decides this, not the strip's highlight, which is why configure() has to
    // keep the two in step.
    if (generator.currentSelectedStyle && *generator.currentSelectedStyle == style) {
        generator.currentSelectedStyle.reset();
        generator.announceStyleChange();
        view.deselectItem(indexPath, true);
    } else {
        // The style is stored before it is announced, because the delegates answer by calling
        // refreshRatioButtons, which reads it from the generator.
        generator.currentSelectedStyle = style;
        generator.announceStyleChange();
    }
}

void PromptTableViewCell::handleOutput(const PhotoGeneratorOutput& output) {
    using Kind = PhotoGeneratorOutput::Kind;
    switch (output.kind) {
    case Kind::promptDidChange:
        // An event without a prompt leaves the button as it was.
        if (output.prompt) applyButtonLook(*output.prompt);
        break;
    case Kind::didSelectStyle:
        kit::log("didSelectStyle");
        refreshRatioButtons();
        break;
    case Kind::didGenerateUpscale:
        kit::log("");
        break;
    case Kind::didGenerateImage:
    case Kind::didFailToGenerateImage:
        break;
    }
}

} // namespace lumo
