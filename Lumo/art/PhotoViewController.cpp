/*
 * Runs the art tab's list from the view model's section array, which supplies the row counts,
 * heights and kinds, while the cells draw the content. A tap on Generate comes from the prompt
 * card, passes through the view model and returns as openGeneratingScreen. Prompt, style and ratio
 * live in the shared PhotoGenerator, so the screen keeps no copy of them. Generator events arrive
 * in handleOutput while this screen holds the generator's delegate slot.
 */
#include "Lumo/art/PhotoViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/art/DiffusionTableViewCell.h"
#include "Lumo/art/DiscoverTableViewCell.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/art/PromptTableViewCell.h"

namespace lumo {

void PhotoViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    auto self = std::static_pointer_cast<PhotoViewController>(shared_from_this());
    // The view model has to exist before the table gets its data source, because the section count
    // is 0 without it. It refers back to the screen weakly, so the two do not keep each other
    // alive.
    viewModel = std::make_shared<PhotoViewModel>();
    viewModel->delegate = self;

    auto table = photoTableView();
    table->setDataSource(self);
    table->setDelegate(self);
    table->setLayout(kit::CollectionLayout{}); // no separators
    // The identifiers registered here are the ones cellForItem dequeues by; a kind left out would
    // end up as an empty row.
    table->registerCell(DiffusionTableViewCell::reuseIdentifier,
                        [] { return std::make_shared<DiffusionTableViewCell>(); });
    table->registerCell(PromptTableViewCell::reuseIdentifier,
                        [] { return std::make_shared<PromptTableViewCell>(); });
    table->registerCell(DiscoverTableViewCell::reuseIdentifier,
                        [] { return std::make_shared<DiscoverTableViewCell>(); });
    // A tap anywhere closes the keyboard; the rows still get the touch.
    table->addTapGesture(kit::weakAction(*this, &PhotoViewController::photoTableViewTapped), false);
    settingsButton()->setImageName("settings_icon");
    settingsButton()->onTap(kit::weakAction(*this, &PhotoViewController::settingsButtonTapped));
}

void PhotoViewController::viewWillAppear(bool /*animated*/) {
    // Rows made again read the generator afresh, which picks up a prompt or style changed while
    // another screen was in front.
    photoTableView()->reloadData();
    // The generator has a single delegate slot, and the prompt card claims it too in its
    // configure(). Whichever assigned last receives the events, so both handle a style change.
    PhotoGenerator::shared().delegate = std::static_pointer_cast<PhotoViewController>(shared_from_this());
}

// Answers null before the view model exists and for an index outside the array: with three
// sections, -1 and 3 both give null. The pointer refers into photoSectionArray and must not be
// kept across a change to that array.
const PhotoModel* PhotoViewController::section(int index) const {
    if (!viewModel || index < 0 || index >= static_cast<int>(viewModel->photoSectionArray.size()))
        return nullptr;
    return &viewModel->photoSectionArray[static_cast<std::size_t>(index)];
}

void PhotoViewController::photoTableViewTapped() {
    // The list hears of a tap once it is over, after the field it landed on has taken the focus.
    if (auto card = promptCell()) {
        auto began = card->editingBeganAt();
        // Both times come from the main queue's clock. With focus taken at 10.0 and the tap heard
        // at 10.3, the difference of 0.3 is under 0.5 and the keyboard stays; heard at 11.0, the
        // tap closes it.
        if (card->photoTextView->isFirstResponder() && began &&
            kit::MainQueue::main().now() - *began < focusingTouchDuration)
            return;
    }
    endEditing();
}

// Section 1, row 0 matches the order set up in PhotoViewModel, so moving the prompt section means
// changing this too. Null when the table is missing, the row is off screen or the cell is of
// another type, hence the checks in the callers.
std::shared_ptr<PromptTableViewCell> PhotoViewController::promptCell() const {
    auto table = std::dynamic_pointer_cast<kit::TableView>(outletNamed("photoTableView"));
    return table ? std::dynamic_pointer_cast<PromptTableViewCell>(table->visibleCell({1, 0})) : nullptr;
}

void PhotoViewController::openGeneratingScreen() {
    open(Screens::generating, GeneratingInput{PageType::photo});
}

void PhotoViewController::generateButtonTapped() {
    if (viewModel) viewModel->startGeneration();
}

void PhotoViewController::diffusionSelected(const DiffusionModel& diffusion) {
    // Shown only: the family is neither stored nor sent.
    kit::log("Selected diffusion: " + diffusion.diffusionName);
}

void PhotoViewController::handleOutput(const PhotoGeneratorOutput& output) {
    using Kind = PhotoGeneratorOutput::Kind;
    switch (output.kind) {
    case Kind::didGenerateImage:
        kit::log("didGenerateImage");
        break;
    case Kind::didFailToGenerateImage:
        kit::log("didFailToGenerateImage");
        break;
    case Kind::promptDidChange:
        kit::log("promptDidChange");
        break;
    case Kind::didGenerateUpscale:
        kit::log("didGenerateUpscale");
        break;
    case Kind::didSelectStyle:
        // The card does not hear of the style itself while this screen holds the delegate slot, so
        // its ratio buttons are brought up to date from here.
        if (auto card = promptCell()) card->refreshRatioButtons();
        break;
    }
}

int PhotoViewController::numberOfSections(kit::CollectionView&) {
    return viewModel ? static_cast<int>(viewModel->photoSectionArray.size()) : 0;
}

int PhotoViewController::numberOfItems(kit::CollectionView&, int index) {
    auto model = section(index);
    return model ? model->rowsInSection : 0;
}

std::optional<kit::Size> PhotoViewController::sizeForItem(kit::CollectionView& view,
                                                          kit::IndexPath indexPath) {
    auto model = section(indexPath.section);
    if (!model) return std::nullopt;
    // Rows take the full width of the list and the height of their section, so a discover row is
    // 418 high whatever its text.
    return kit::Size{view.bounds().size.width, model->height};
}

double PhotoViewController::heightForHeader(kit::CollectionView&, int index) {
    auto model = section(index);
    // A height of 0 leaves the other sections without a header bar, which is why viewForHeader can
    // ignore its section argument.
    return model && model->sectionType == PhotoCellType::discover ? discoverHeaderHeight : 0;
}

std::shared_ptr<kit::View> PhotoViewController::viewForHeader(kit::CollectionView& view, int /*section*/) {
    // Built on first use and handed out again later. The size is set on each call instead, since
    // the list's width may have changed.
    if (!discoverHeader_) {
        discoverHeader_ = std::make_shared<kit::View>("SectionHeader");
        discoverHeader_->setBackgroundColor(kit::namedColorOrWhite("background"));
        auto label = std::make_shared<kit::Label>();
        label->setText(kit::localized("Discover"));
        label->setFont("SFProDisplay-Semibold", 24);
        label->setTextColor(kit::Color::white());
        discoverHeader_->addChild("titleLabel", label);
    }
    discoverHeader_->setSize({view.bounds().size.width, discoverHeaderHeight});
    return discoverHeader_;
}

std::shared_ptr<kit::ReusableCell> PhotoViewController::cellForItem(kit::CollectionView& view,
                                                                    kit::IndexPath indexPath) {
    auto model = section(indexPath.section);
    if (!model) return nullptr;
    auto self = std::static_pointer_cast<PhotoViewController>(shared_from_this());
    // Leaving the switch by break, when a cell cannot be dequeued, leads to the empty cell at the
    // end; an unknown section has already answered null.
    switch (model->sectionType) {
    case PhotoCellType::diffusion: {
        auto cell = view.dequeue<DiffusionTableViewCell>(DiffusionTableViewCell::reuseIdentifier, indexPath);
        if (!cell) break;
        cell->delegate = self;
        cell->configure();
        return cell;
    }
    case PhotoCellType::prompt: {
        auto cell = view.dequeue<PromptTableViewCell>(PromptTableViewCell::reuseIdentifier, indexPath);
        if (!cell) break;
        cell->configure();
        cell->delegate = self;
        return cell;
    }
    case PhotoCellType::discover: {
        auto cell = view.dequeue<DiscoverTableViewCell>(DiscoverTableViewCell::reuseIdentifier, indexPath);
        if (!cell) break;
        const auto& entries = model->discoverPrompt;
        // The row count was taken from this same list, but it is stored separately, so the index
        // is checked before it is used.
        if (entries && indexPath.item >= 0 && indexPath.item < static_cast<int>(entries->size())) {
            const auto& entry = (*entries)[static_cast<std::size_t>(indexPath.item)];
            cell->configure(entry.discoverImage, entry.examplePrompt);
        }
        return cell;
    }
    }
    // A row that cannot be made as its kind is left empty.
    return std::make_shared<kit::TableViewCell>();
}

void PhotoViewController::didSelectItem(kit::CollectionView& view, kit::IndexPath indexPath) {
    // Comes before the checks, so a tapped row loses its highlight even when its section opens
    // nothing.
    view.deselectItem(indexPath, true);
    auto model = section(indexPath.section);
    if (!model || model->sectionType != PhotoCellType::discover) return;
    std::optional<Picture> picture;
    std::optional<std::string> text;
    if (model->discoverPrompt && indexPath.item >= 0 &&
        indexPath.item < static_cast<int>(model->discoverPrompt->size())) {
        const auto& entry = (*model->discoverPrompt)[static_cast<std::size_t>(indexPath.item)];
        picture = entry.discoverImage;
        text = entry.examplePrompt;
    }
    // Without a matching entry the detail screen still opens, with both picture and text as none.
    open(Screens::detail, DetailInput{.discoverImage = picture, .discoverText = text});
}

} // namespace lumo
