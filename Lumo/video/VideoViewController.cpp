/*
 * Shows the video tab as a table whose sections come from VideoViewModel: the prompt card and the
 * example videos. The row, size and cell callbacks look their section up through section(), whose
 * null result means no rows, no size or no cell. Choosing an example opens the detail screen; the
 * prompt card reports back through generate(), which opens the wait screen.
 */
#include "Lumo/video/VideoViewController.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/art/DiscoverTableViewCell.h"
#include "Lumo/art/NamedPicture.h"
#include "Lumo/video/VideoPromptTableViewCell.h"

namespace lumo {

void VideoViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    auto self = std::dynamic_pointer_cast<VideoViewController>(shared_from_this());
    // Created before the table gets its data source, so the callbacks find their sections from the
    // first call.
    viewModel = std::make_shared<VideoViewModel>();

    auto table = videoTableView();
    table->setDelegate(self);
    table->setDataSource(self);
    kit::CollectionLayout layout;
    layout.showsSeparators = false;
    table->setLayout(layout);
    table->registerCell(VideoPromptTableViewCell::reuseIdentifier,
                        [] { return std::make_shared<VideoPromptTableViewCell>(); });
    table->registerCell(DiscoverTableViewCell::reuseIdentifier,
                        [] { return std::make_shared<DiscoverTableViewCell>(); });
    table->addTapGesture(kit::weakAction(*this, &VideoViewController::videoTableViewTappedWithSender), false);
    settingsButton()->setImageName("settings_icon");
    settingsButton()->onTap(kit::weakAction(*this, &VideoViewController::settingsButtonTapped));
}

void VideoViewController::viewWillAppear(bool /*animated*/) {
    // Reloading configures the prompt card again, so it picks up the generator's current prompt
    // and becomes its delegate again if another cell had taken that place.
    videoTableView()->reloadData();
}

// The pointer leads into videoSectionArray and is valid only until that array changes, so use it
// within the call and do not store it.
const VideoModel* VideoViewController::section(int index) const {
    if (!viewModel || index < 0 || index >= static_cast<int>(viewModel->videoSectionArray.size()))
        return nullptr;
    return &viewModel->videoSectionArray[static_cast<std::size_t>(index)];
}

int VideoViewController::numberOfSections(kit::CollectionView&) {
    return viewModel ? static_cast<int>(viewModel->videoSectionArray.size()) : 0;
}

int VideoViewController::numberOfItems(kit::CollectionView&, int index) {
    auto model = section(index);
    return model ? model->rowsInSection : 0;
}

std::optional<kit::Size> VideoViewController::sizeForItem(kit::CollectionView& view,
                                                          kit::IndexPath indexPath) {
    auto model = section(indexPath.section);
    if (!model) return std::nullopt;
    return kit::Size{view.bounds().size.width, model->height};
}

double VideoViewController::heightForHeader(kit::CollectionView&, int index) {
    auto model = section(index);
    // The prompt section gets a header height of 0, which is why viewForHeader can ignore its
    // section and build the "Discover" bar each time.
    return model && model->sectionType == VideoCellType::videoDiscover ? headerHeight : 0;
}

std::shared_ptr<kit::View> VideoViewController::viewForHeader(kit::CollectionView& view, int /*section*/) {
    auto bar = std::make_shared<kit::View>("SectionHeader");
    bar->setSize({view.bounds().size.width, headerHeight});
    bar->setBackgroundColor(kit::namedColorOrWhite("background"));
    auto label = std::make_shared<kit::Label>();
    label->setText(kit::localized("Discover"));
    label->setFont("SFProDisplay-Semibold", 24);
    label->setTextColor(kit::Color::white());
    bar->addChild("titleLabel", label);
    return bar;
}

std::shared_ptr<kit::ReusableCell> VideoViewController::cellForItem(kit::CollectionView& view,
                                                                    kit::IndexPath indexPath) {
    auto model = section(indexPath.section);
    if (!model) return nullptr;
    if (model->sectionType == VideoCellType::videoPrompt) {
        auto cell =
            view.dequeue<VideoPromptTableViewCell>(VideoPromptTableViewCell::reuseIdentifier, indexPath);
        if (cell) cell->configure(std::dynamic_pointer_cast<VideoViewController>(shared_from_this()));
        return cell;
    }
    auto cell = view.dequeue<DiscoverTableViewCell>(DiscoverTableViewCell::reuseIdentifier, indexPath);
    auto index = static_cast<std::size_t>(indexPath.item);
    // rowsInSection and discoverPrompt are separate values: with 5 rows and 3 examples, rows 3 and
    // 4 would get a cell that is not configured here. A negative item turns into a huge index
    // through the cast and ends here too.
    if (!cell || !model->discoverPrompt || index >= model->discoverPrompt->size()) return cell;
    const auto& example = (*model->discoverPrompt)[index];
    cell->configure(example.image, example.prompt);
    return cell;
}

void VideoViewController::didSelectItem(kit::CollectionView& view, kit::IndexPath indexPath) {
    // Deselecting comes first so that it also happens for rows that open nothing, such as the
    // prompt card.
    view.deselectItem(indexPath, true);
    auto model = section(indexPath.section);
    if (!model || model->sectionType != VideoCellType::videoDiscover || !model->discoverPrompt) return;
    auto index = static_cast<std::size_t>(indexPath.item);
    if (index >= model->discoverPrompt->size()) return;
    const auto& example = (*model->discoverPrompt)[index];
    open(Screens::detail, DetailInput{.discoverText = example.prompt,
                                      .videoUrl = example.videoUrl,
                                      .camePageType = PageType::video});
}

// The prompt card calls this after its blank check. No prompt is passed along, since the shared
// VideoGenerator holds it.
void VideoViewController::generate() {
    // The wait screen sends the request; a second tap while it comes in is refused with the push.
    open(Screens::generating, GeneratingInput{PageType::video});
}

} // namespace lumo
