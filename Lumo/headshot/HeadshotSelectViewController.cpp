/*
 * Lets the user gather selfies and start the check on them. The selection and the refused photos
 * live in the shared PhotoChecker; this screen only reads and edits them, and calls
 * refreshSelection after each change to redraw. Adding goes from a slot tap through permission,
 * picker and loading, each step holding the screen weakly because it may be gone by then.
 * "Continue" readies a run and presents the importing screen, which reports back as accepted,
 * rejected or cancelled. One object is data source and delegate for both the slot grid and the
 * strip of refused photos, told apart by address.
 */
#include "Lumo/headshot/HeadshotSelectViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Services/PhotoLibrary.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/headshot/HeadshotSelectCollectionViewCell.h"
#include "Lumo/headshot/ImportingViewController.h"
#include "Lumo/headshot/LaidOutGradient.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/headshot/RefusedPhotoCollectionViewCell.h"
#include "Lumo/support/AlertHelper.h"

namespace lumo {

std::string HeadshotSelectViewController::photoCountText(int count) {
    // "(0 photos)", "(1 photo)", "(2 photos)".
    return "(" + std::to_string(count) + kit::localized(count == 1 ? " photo)" : " photos)");
}

// Callers pass a count below requiredPhotos, so the number shown is at least 1.
std::string HeadshotSelectViewController::missingPhotosText(int count) {
    return kit::localized("Upload at least ") + std::to_string(requiredPhotos - count) +
           kit::localized(" more photos");
}

// Zero is tested first, because an empty grid invites with a range while a partly filled one names
// the exact number missing.
std::string HeadshotSelectViewController::uploadButtonTitle(int count) {
    if (count == 0) return kit::localized("Upload 10-12 Photos");
    if (count >= requiredPhotos) return kit::localized("Continue");
    return missingPhotosText(count);
}

// Read from the checker at each call, since other screens can change the selection while this one
// is covered.
int HeadshotSelectViewController::selectedCount() {
    return int(PhotoChecker::shared().fetchedAssets.size());
}

void HeadshotSelectViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    backButton()->setImageName("back_icon");
    titleLabel()->setText(kit::localized("Select photos"));
    resultLabel()->setText(kit::localized("For best results, upload 10+ photos"));

    auto grid = selectCollectionView();
    kit::CollectionLayout layout;
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = 10;
    grid->setLayout(layout);
    grid->registerCell(HeadshotSelectCollectionViewCell::reuseIdentifier,
                       [] { return std::make_shared<HeadshotSelectCollectionViewCell>(); });
    auto self = std::dynamic_pointer_cast<HeadshotSelectViewController>(shared_from_this());
    grid->setDataSource(self);
    grid->setDelegate(self);

    auto refused = refusedCollectionView();
    kit::CollectionLayout strip;
    strip.scrollDirection = kit::ScrollDirection::horizontal;
    strip.minimumLineSpacing = 10;
    refused->setLayout(strip);
    refused->registerCell(RefusedPhotoCollectionViewCell::reuseIdentifier,
                          [] { return std::make_shared<RefusedPhotoCollectionViewCell>(); });
    refused->setDataSource(self);
    refused->setDelegate(self);
    refusedLabel()->setText(kit::localized("Not used, pick others instead:"));

    uploadButton()->onTap(kit::weakAction(*this, &HeadshotSelectViewController::uploadTapped));
    backButton()->onTap(kit::weakAction(*this, &HeadshotSelectViewController::backTapped));
    // Comes last, as it reloads both collections and so needs their layouts, cells and data source
    // in place.
    refreshSelection();
}

void HeadshotSelectViewController::viewWillAppear(bool /*animated*/) {
    // The selection may have changed while another screen was on top (a rejected check).
    refreshSelection();
}

void HeadshotSelectViewController::viewDidAppear(bool /*animated*/) {
    addStandardGradientWhenLaidOut(uploadButton());
}

// Brings the whole screen in line with the checker: thumbnails, grid, refused strip, count and
// button title. Any code that changes the selection has to call it afterwards, or the cells keep
// outdated pictures and indexes.
void HeadshotSelectViewController::refreshSelection() {
    const int count = selectedCount();
    const auto& checker = PhotoChecker::shared();
    std::vector<std::shared_ptr<const kit::Bitmap>> shown;
    for (const auto& photo : checker.fetchedAssets)
        if (photo) shown.push_back(photo->asset.bitmap);
    for (const auto& refused : checker.refusedPhotos)
        shown.push_back(refused.photo.asset.bitmap);
    // The list covers selected and refused photos alike, because cellForItem asks this one cache
    // for both. It is trimmed before the collections reload and request their thumbnails.
    thumbnails_.keepOnly(shown);
    selectCollectionView()->reloadData();
    // The photos the last check refused stay in view, with why, until new ones are picked.
    const bool anyRefused = !checker.refusedPhotos.empty();
    refusedLabel()->setHidden(!anyRefused);
    refusedCollectionView()->setHidden(!anyRefused);
    refusedCollectionView()->reloadData();
    photoCountLabel()->setText(photoCountText(count));
    // After a cancelled import the empty grid asks for the photos still needed, not for a range.
    uploadButton()->setTitle(count == 0 && importCancelled_ ? missingPhotosText(0)
                                                            : uploadButtonTitle(count));
}

void HeadshotSelectViewController::backTapped() {
    if (auto stack = navigationController()) stack->popViewController(true);
}

void HeadshotSelectViewController::uploadTapped() {
    const int count = selectedCount();
    // The button stays tappable with too few photos; the tap then explains what is missing, in the
    // alert and in the button's own title.
    if (count < requiredPhotos) {
        const std::string missing = missingPhotosText(count);
        AlertHelper::showAlert(shared_from_this(), kit::localized("Requirement"), missing,
                               kit::AlertStyle::alert, {AlertButtonType::OK}, [](AlertButtonType) {});
        uploadButton()->setTitle(missing);
        return;
    }
    // One import at a time: a second tap finds the first one on screen.
    if (presentedViewController()) return;
    auto importing = kit::ScreenRegistry::shared().instantiate<ImportingViewController>(Screens::importing);
    // The delegate is set and the run readied before presenting, so the importing screen starts
    // with both in place and its outcome has somewhere to go.
    importing->delegate = std::dynamic_pointer_cast<HeadshotSelectViewController>(shared_from_this());
    PhotoChecker::shared().prepareRun();
    present(importing, true);
}

// --- Picking ---

void HeadshotSelectViewController::openPicker() {
    auto library = kit::PhotoLibrary::shared();
    if (!library) return;
    // The user may leave while the permission question is open; the weak reference lets the answer
    // arrive without keeping the screen alive.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    library->requestAuthorization([weak](kit::PhotoAuthorizationStatus status) {
        // The answer may come on any thread.
        kit::onMain([weak, status] {
            auto self = std::dynamic_pointer_cast<HeadshotSelectViewController>(weak.lock());
            if (!self) return;
            // Only a denial leads to the settings. Any other status goes on to the picker.
            if (status == kit::PhotoAuthorizationStatus::denied) {
                if (auto opener = kit::Services::current().urlOpener)
                    opener->open(kit::URLOpener::settingsURL);
                return;
            }
            self->presentPicker();
        });
    });
}

void HeadshotSelectViewController::presentPicker() {
    // Two quick taps can bring two permission answers; the second finds the picker already
    // presented and stops here.
    if (presentedViewController()) return;
    kit::PhotoPickerConfiguration configuration;
    configuration.selectionLimit = maximumPhotos;
    configuration.imagesOnly = true;
    // Photos chosen earlier arrive ticked, so the user edits the selection instead of starting
    // over.
    for (const auto& photo : PhotoChecker::shared().fetchedAssets)
        if (photo) configuration.preselectedAssetIdentifiers.push_back(photo->assetId);
    auto picker = std::make_shared<kit::PhotoPickerViewController>(std::move(configuration));
    picker->delegate = std::dynamic_pointer_cast<HeadshotSelectViewController>(shared_from_this());
    present(picker, true);
}

void HeadshotSelectViewController::pickerDidFinishPicking(
    kit::PhotoPickerViewController& picker, const std::vector<kit::PhotoPickerResult>& results) {
    // Builds the log line only: identifiers "A" and "B" followed by a result without one give "A,
    // B, (no identifier)".
    std::string picked;
    for (const auto& result : results)
        picked += (picked.empty() ? "" : ", ") + result.assetIdentifier.value_or("(no identifier)");
    kit::log("Picked " + std::to_string(results.size()) + " photos: " + picked);
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // Loading waits until the picker has gone, because it may present an alert from this screen.
    // The results are copied, as the reference need not outlive this call.
    picker.dismiss(true, [weak, results] {
        if (auto self = std::dynamic_pointer_cast<HeadshotSelectViewController>(weak.lock()))
            self->loadPicked(results);
    });
}

void HeadshotSelectViewController::loadPicked(const std::vector<kit::PhotoPickerResult>& results) {
    // An empty pick changes nothing: the earlier selection stays and no alert appears.
    if (results.empty()) return;
    // An oversized pick is refused whole rather than cut to fit, and this happens before the
    // checker is touched, so the earlier selection survives.
    if (int(results.size()) > maximumPhotos) {
        AlertHelper::showAlert(shared_from_this(), kit::localized("Too many photos"),
                               kit::localized("Please select 15 photos maximum"), kit::AlertStyle::alert,
                               {AlertButtonType::OK}, [](AlertButtonType) {});
        return;
    }
    progressOverlay()->show();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // Loading holds the main queue: let the overlay show first.
    kit::MainQueue::main().async([weak, results] {
        auto self = std::dynamic_pointer_cast<HeadshotSelectViewController>(weak.lock());
        if (!self) return;
        // Counts only results with an identifier, to compare with what was loaded. With 5 results
        // of which 4 have identifiers, 3 loaded photos bring the access alert and 4 do not.
        std::size_t picked = 0;
        for (const auto& result : results)
            if (result.assetIdentifier) ++picked;
        auto& checker = PhotoChecker::shared();
        const bool failed = checker.loadPickedPhotos(results);
        // The overlay goes and the grid is redrawn before either alert, so the user sees what did
        // load behind it. A load error takes precedence, and at most one of the two alerts is
        // shown.
        self->progressOverlay()->hide();
        self->refreshSelection();
        if (failed)
            self->showLoadError();
        else if (checker.fetchedAssets.size() < picked)
            self->showAccessAlert();
    });
}

void HeadshotSelectViewController::showLoadError() {
    // One alert for the whole pick, however many photos failed.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    AlertHelper::showAlert(shared_from_this(), kit::localized("Error"),
                           kit::localized("Error while processing photos. Please try again"),
                           kit::AlertStyle::alert, {AlertButtonType::OK}, [weak](AlertButtonType) {
                               // Dismissing the alert reopens the picker by way of the permission
                               // check, in case access has changed meanwhile.
                               if (auto self =
                                       std::dynamic_pointer_cast<HeadshotSelectViewController>(weak.lock()))
                                   self->openPicker();
                           });
}

// Shown when nothing failed outright but fewer photos arrived than were picked. "Cancel" keeps the
// ones that did arrive; only the other button leaves for the settings.
void HeadshotSelectViewController::showAccessAlert() {
    auto alert = std::make_shared<kit::AlertController>(
        kit::localized("Error"),
        kit::localized("We couldn't access the photos you selected. Please authorize the app to access your "
                       "chosen photos from the settings."),
        kit::AlertStyle::alert);
    alert->addAction(
        {kit::localized("Go To Settings"), kit::AlertActionStyle::defaultStyle, [](const kit::AlertAction&) {
             if (auto opener = kit::Services::current().urlOpener) opener->open(kit::URLOpener::settingsURL);
         }});
    alert->addAction({kit::localized("Cancel"), kit::AlertActionStyle::cancel, nullptr});
    present(alert, true);
}

// --- Grid ---

int HeadshotSelectViewController::numberOfItems(kit::CollectionView& view, int) {
    if (&view == refusedCollectionView().get()) return int(PhotoChecker::shared().refusedPhotos.size());
    // The grid has the same number of slots however many photos are chosen; those beyond the
    // selection are drawn as empty.
    return slotCount;
}

std::shared_ptr<kit::ReusableCell> HeadshotSelectViewController::cellForItem(kit::CollectionView& view,
                                                                             kit::IndexPath indexPath) {
    const auto slot = std::size_t(indexPath.item);
    if (&view == refusedCollectionView().get()) {
        auto cell = view.dequeue<RefusedPhotoCollectionViewCell>(
            RefusedPhotoCollectionViewCell::reuseIdentifier, indexPath);
        const auto& refused = PhotoChecker::shared().refusedPhotos;
        // An index past the refused list gets its cell back unconfigured instead of reading out of
        // range.
        if (cell && slot < refused.size())
            cell->configure(thumbnails_.thumbnail(refused[slot].photo.asset.bitmap), refused[slot].reason);
        return cell;
    }
    auto cell = view.dequeue<HeadshotSelectCollectionViewCell>(
        HeadshotSelectCollectionViewCell::reuseIdentifier, indexPath);
    if (!cell) return cell;
    const auto& assets = PhotoChecker::shared().fetchedAssets;
    cell->delegate = std::dynamic_pointer_cast<HeadshotSelectViewController>(shared_from_this());
    // With three photos, slots 0 to 2 show them and slot 3 onwards receives a null picture, which
    // the cell draws as an invitation to add.
    const bool filled = slot < assets.size() && assets[slot];
    cell->configure(indexPath.item, filled ? thumbnails_.thumbnail(assets[slot]->asset.bitmap) : nullptr);
    return cell;
}

void HeadshotSelectViewController::didSelectItem(kit::CollectionView& view, kit::IndexPath indexPath) {
    // Deselected at once, so a slot acts like a button and does not stay marked.
    view.deselectItem(indexPath, false);
    if (&view == refusedCollectionView().get()) return;
    // A tap beside the add button counts as a tap on it. With three photos, slot 2 does nothing
    // and slot 3 opens the picker.
    addPhotos(indexPath.item);
}

std::optional<kit::Size> HeadshotSelectViewController::sizeForItem(kit::CollectionView& view,
                                                                   kit::IndexPath) {
    if (&view == refusedCollectionView().get()) return kit::Size{refusedCellWidth, refusedCellHeight};
    // Slots are square and scale with the grid's width, while refused photos keep a fixed size.
    const double side = slotWidthShare * view.bounds().size.width;
    return kit::Size{side, side};
}

void HeadshotSelectViewController::removePhoto(int index) {
    auto& assets = PhotoChecker::shared().fetchedAssets;
    // A tap can arrive with an index that no longer has a photo, for instance after the selection
    // shrank; it is ignored.
    if (index < 0 || std::size_t(index) >= assets.size()) return;
    // The run's count stays until the next "Continue" readies a run.
    assets.erase(assets.begin() + index);
    // Later photos move down one slot: after removing 1 of 0 to 3, the old 2 and 3 become 1 and 2.
    // The reload gives the cells their new indexes, which their remove buttons report.
    refreshSelection();
}

void HeadshotSelectViewController::addPhotos(int index) {
    // A slot that shows a photo does nothing.
    if (index < selectedCount()) return;
    openPicker();
}

// --- Importing ---

void HeadshotSelectViewController::importingDidAccept() {
    push(Screens::selectGender);
}

void HeadshotSelectViewController::importingDidReject() {
    // The checker is reset first, so the redraw shows the selection as the rejection leaves it,
    // with the refused photos and their reasons in the strip.
    PhotoChecker::shared().resetAfterRejection();
    refreshSelection();
}

void HeadshotSelectViewController::importingDidCancel() {
    // Affects only the button title of an empty grid; with photos selected, the usual title for
    // their number applies.
    importCancelled_ = true;
    refreshSelection();
}

} // namespace lumo
