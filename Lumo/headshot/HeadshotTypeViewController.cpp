/*
 * Shows the photo guidance as a list that cannot be selected, and leads on to the selfie grid or
 * back. Loading sets the texts, prepares the list and connects the buttons; the list then asks
 * this screen for its row count, cells and sizes, which come from the shared guidance items. The
 * upload button's gradient waits until the screen has appeared.
 */
#include "Lumo/headshot/HeadshotTypeViewController.h"

#include "Kit/Foundation/Localization.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/Window.h"
#include "Lumo/headshot/HeadshotTypeItems.h"
#include "Lumo/headshot/LaidOutGradient.h"
#include "Lumo/headshot/TypeTableViewCell.h"

namespace lumo {

double HeadshotTypeViewController::screenHeight() {
    // With no key window the height falls back to 844, so layout choices still have a number to
    // work with.
    auto window = kit::Window::key();
    return window ? window->size().height : 844;
}

void HeadshotTypeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    backButton()->setImageName("back_icon");
    uploadButton()->setTitle(kit::localized("Upload Your Selfies"));
    titleLabel()->setText(kit::localized("Pick 8-12 photos of\nyourself"));
    titleLabel()->setNumberOfLines(0);
    // The title sits closer to the top on short screens: 12 below the compact limit, 32 at the
    // limit or above.
    titleTopConstraint()->setConstant(screenHeight() < TypeTableViewCell::compactScreenHeight ? 12 : 32);

    auto list = typeTableView();
    kit::CollectionLayout layout;
    layout.showsSeparators = false;
    list->setLayout(layout);
    list->setAllowsSelection(false);
    list->registerCell(TypeTableViewCell::reuseIdentifier,
                       [] { return std::make_shared<TypeTableViewCell>(); });
    // shared_from_this needs a shared_ptr to own this screen already, so this setup cannot move
    // into the constructor.
    auto self = std::dynamic_pointer_cast<HeadshotTypeViewController>(shared_from_this());
    list->setDataSource(self);
    list->setDelegate(self);
    list->reloadData();

    uploadButton()->onTap(kit::weakAction(*this, &HeadshotTypeViewController::uploadTapped));
    backButton()->onTap(kit::weakAction(*this, &HeadshotTypeViewController::backTapped));
}

void HeadshotTypeViewController::viewDidAppear(bool /*animated*/) {
    addStandardGradientWhenLaidOut(uploadButton());
}

void HeadshotTypeViewController::uploadTapped() {
    push(Screens::headshotSelect);
}

void HeadshotTypeViewController::backTapped() {
    if (auto stack = navigationController()) stack->popViewController(true);
}

int HeadshotTypeViewController::numberOfItems(kit::CollectionView&, int) {
    return int(HeadshotTypeItems::all().size());
}

std::shared_ptr<kit::ReusableCell> HeadshotTypeViewController::cellForItem(kit::CollectionView& view,
                                                                           kit::IndexPath indexPath) {
    auto cell = view.dequeue<TypeTableViewCell>(TypeTableViewCell::reuseIdentifier, indexPath);
    const auto& items = HeadshotTypeItems::all();
    // A null cell or an index outside the items skips configuration; with two items, index 2 fails
    // the size test and the cell is returned as dequeued.
    if (cell && indexPath.item >= 0 && std::size_t(indexPath.item) < items.size())
        cell->configure(items[std::size_t(indexPath.item)], screenHeight());
    return cell;
}

std::optional<kit::Size> HeadshotTypeViewController::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    return kit::Size{view.bounds().size.width, rowHeight};
}

} // namespace lumo
