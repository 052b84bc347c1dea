/*
 * Shows the photo library as a grid and lets the user choose items in order. Loading fills the
 * list of assets and the earlier choices, then wires the buttons and the grid to this controller.
 * A tap goes through didSelectItem to toggle, which edits the chosen list and calls refresh to
 * redraw the count, the Add button and the order numbers. The Add and Cancel buttons both end in
 * finish, which answers the delegate once.
 */
#include "Kit/UI/PhotoPickerViewController.h"

#include "Kit/Services/PhotoLibrary.h"
#include "Kit/UI/Action.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Previews are drawn at grid size; a library without files gives pictures at most this large.
constexpr int previewLongSide = 256;
} // namespace

PhotoPickerCell::PhotoPickerCell()
    : CollectionViewCell(reuseIdentifier), image(std::make_shared<ImageView>()),
      orderLabel(std::make_shared<Label>()) {
    image->setContentMode(ContentMode::scaleAspectFill);
    addChild("image", image);
    addChild("orderLabel", orderLabel);
}

// A reused cell would otherwise show the former item's picture or number until new ones are set.
void PhotoPickerCell::prepareForReuse() {
    image->clearImage();
    orderLabel->setText("");
}

PhotoPickerViewController::PhotoPickerViewController(PhotoPickerConfiguration configuration)
    : ViewController("PhotoPicker"), configuration_(std::move(configuration)) {}

void PhotoPickerViewController::viewDidLoad() {
    if (auto library = PhotoLibrary::shared()) {
        assets_ = library->allAssetIdentifiers();
        // Chosen items that are still in the library keep their order.
        chosen_ = library->fetchAssets(configuration_.preselectedAssetIdentifiers);
    }
    titleLabel()->setText("Photos");
    cancelButton()->setTitle("Cancel");
    addButton()->setTitle("Add");
    cancelButton()->onTap(weakAction(*this, &PhotoPickerViewController::cancelTapped));
    addButton()->onTap(weakAction(*this, &PhotoPickerViewController::addTapped));

    auto grid = collectionView();
    CollectionLayout layout;
    layout.minimumLineSpacing = 2;
    layout.minimumInteritemSpacing = 2;
    grid->setLayout(layout);
    grid->setAllowsMultipleSelection(true);
    grid->registerCell(PhotoPickerCell::reuseIdentifier, [] { return std::make_shared<PhotoPickerCell>(); });
    // The grid needs shared pointers to its data source and delegate, so the controller must
    // itself be owned by a shared_ptr when it loads.
    auto self = std::dynamic_pointer_cast<PhotoPickerViewController>(shared_from_this());
    grid->setDataSource(self);
    grid->setDelegate(self);
    // Comes last because it reloads the grid, which by now has its layout, cell type and data
    // source.
    refresh();
}

int PhotoPickerViewController::numberOfItems(CollectionView&, int) {
    return static_cast<int>(assets_.size());
}

std::shared_ptr<ReusableCell> PhotoPickerViewController::cellForItem(CollectionView& view,
                                                                     IndexPath indexPath) {
    auto cell = view.dequeue<PhotoPickerCell>(PhotoPickerCell::reuseIdentifier, indexPath);
    const auto& identifier = assets_.at(static_cast<std::size_t>(indexPath.item));
    if (auto library = PhotoLibrary::shared()) {
        // A ready preview file is preferred; only without one is a picture requested, limited to
        // the preview size. If neither is available the cell gets no picture.
        if (auto file = library->previewFile(identifier)) {
            cell->image->setImageFile(*file);
        } else {
            PhotoLibraryRequestOptions options;
            options.maximumLongSide = previewLongSide;
            auto picture = library->requestImage(identifier, options);
            if (picture && picture->hasBitmap()) cell->image->setBitmap(picture->bitmap);
        }
    }
    auto position = std::find(chosen_.begin(), chosen_.end(), identifier);
    // Positions count from 1 for the user: the first chosen item shows "1", and an item not chosen
    // shows nothing.
    cell->orderLabel->setText(position == chosen_.end() ? ""
                                                        : std::to_string(position - chosen_.begin() + 1));
    return cell;
}

std::optional<Size> PhotoPickerViewController::sizeForItem(CollectionView& view, IndexPath) {
    double spacing = view.layout().minimumInteritemSpacing;
    // Four columns have three gaps: a width of 390.5 with spacing 2 gives (390.5 - 6) / 4 =
    // 96.125, cut to 96.12 below. The lower bound of 1 keeps the side positive while the grid has
    // no width yet.
    double side = std::max(1.0, (view.bounds().size.width - spacing * (columns - 1)) / columns);
    // A hair under the exact width, so rounding never pushes the last column to the next row.
    side = std::floor(side * 100) / 100;
    return Size{side, side};
}

void PhotoPickerViewController::didSelectItem(CollectionView&, IndexPath indexPath) {
    toggle(indexPath.item);
}

void PhotoPickerViewController::toggle(int index) {
    if (index < 0 || index >= static_cast<int>(assets_.size())) return;
    const auto& identifier = assets_[static_cast<std::size_t>(index)];
    auto position = std::find(chosen_.begin(), chosen_.end(), identifier);
    if (position != chosen_.end()) {
        // Later choices move up: with A, B and C chosen, removing A makes B number 1 and C number
        // 2.
        chosen_.erase(position);
    } else {
        // A limit of 0 or less means no limit. The check is made only when adding, so an item can
        // still be dropped at the limit.
        if (configuration_.selectionLimit > 0 &&
            static_cast<int>(chosen_.size()) >= configuration_.selectionLimit)
            return;
        chosen_.push_back(identifier);
    }
    refresh();
}

void PhotoPickerViewController::refresh() {
    auto limit = configuration_.selectionLimit;
    // Two chosen of five reads "2 of 5 selected"; without a limit it is "2 selected".
    countLabel()->setText(std::to_string(chosen_.size()) + (limit > 0 ? " of " + std::to_string(limit) : "") +
                          " selected");
    addButton()->setEnabled(!chosen_.empty());
    // The order numbers of every shown item may move.
    collectionView()->reloadData();
}

void PhotoPickerViewController::addTapped() {
    std::vector<PhotoPickerResult> results;
    for (const auto& identifier : chosen_)
        results.push_back({identifier});
    finish(std::move(results));
}

void PhotoPickerViewController::cancelTapped() {
    // An empty result is how the delegate recognises a cancel; Add is disabled while nothing is
    // chosen.
    finish({});
}

void PhotoPickerViewController::finish(std::vector<PhotoPickerResult> results) {
    // One answer per picker, however often the buttons are tapped.
    if (finished_) return;
    // Set before the delegate is called, so a tap or call arriving during the callback cannot send
    // a second answer. It stays set even if the delegate is already gone.
    finished_ = true;
    if (auto target = delegate.lock()) target->pickerDidFinishPicking(*this, results);
}

} // namespace kit
