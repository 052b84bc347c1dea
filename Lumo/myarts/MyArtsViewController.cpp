/*
 * Shows the user's pictures or videos in one table and routes taps to the result screen, the view
 * model or the share helpers. pageType decides which shared list the table callbacks read, so it
 * has to change before the table reloads. Changes to either list arrive as notifications and end
 * in reloadList, which makes the table ask for its count and rows again. Callbacks that may
 * outlive the screen hold it, or its view model, weakly.
 */
#include "Lumo/myarts/MyArtsViewController.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/myarts/MyArtsPhotoTableViewCell.h"
#include "Lumo/myarts/MyArtsVideoTableViewCell.h"
#include "Lumo/myarts/ShareHelpers.h"
#include "Lumo/support/AlertHelper.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

void MyArtsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    // shared_from_this yields a base class pointer, hence the cast. It also means the screen must
    // already be owned by a shared_ptr when its view loads.
    auto self = std::dynamic_pointer_cast<MyArtsViewController>(shared_from_this());
    viewModel = std::make_shared<MyArtsViewModel>();
    viewModel->delegate = self;
    auto table = myArtsTableView();
    table->setDelegate(self);
    table->setDataSource(self);
    setup();

    photoButton()->onTap(kit::weakAction(*this, &MyArtsViewController::photoButtonTapped));
    videoButton()->onTap(kit::weakAction(*this, &MyArtsViewController::videoButtonTapped));
    settingsButton()->onTap(kit::weakAction(*this, &MyArtsViewController::settingsButtonTapped));
    // Paints the buttons for the page already held in pageType, so a page chosen before the view
    // loaded is kept.
    selectSegment(pageType);

    // Rows read the shared lists live: whenever one changes, the rows are asked for again, so a
    // row never shows one creation while its index names another.
    std::weak_ptr<MyArtsViewController> weak = self;
    // Both lists share this handler, and a change to the list not on show also reloads the table,
    // which is harmless because the rows are read afresh.
    auto reload = [weak](const kit::Notification&) {
        if (auto screen = weak.lock()) screen->reloadList();
    };
    auto& center = kit::NotificationCenter::defaultCenter();
    observers_ += center.observe(CreationHistory::didChangeNotification, reload);
    observers_ += center.observe(VideoGenerator::videosDidChangeNotification, reload);
}

void MyArtsViewController::setup() {
    titleLabel()->setText(kit::localized("My Arts"));
    buttonStackView()->setCornerRadius(12);
    buttonStackView()->setBackgroundColor(kit::namedColorOrWhite("textView_color"));
    photoButton()->setTitle(kit::localized("Photos"));
    videoButton()->setTitle(kit::localized("Videos"));
    photoButton()->setCornerRadius(10);
    videoButton()->setCornerRadius(10);
    settingsButton()->setImageName("settings_icon");
    // The empty state fills the screen beneath the buttons and the title (the layout's order).
    noPromtsView()->setHidden(false);

    auto table = myArtsTableView();
    kit::CollectionLayout layout;
    layout.showsSeparators = false;
    table->setLayout(layout);
    table->setRefreshControl(refreshControl);
    refreshControl->onRefresh(kit::weakAction(*this, &MyArtsViewController::refreshControlDataUpdate));
    // Each identifier registered here has to match the one cellForItem dequeues, and its factory
    // has to build the type named there.
    table->registerCell(MyArtsPhotoTableViewCell::reuseIdentifier,
                        [] { return std::make_shared<MyArtsPhotoTableViewCell>(); });
    table->registerCell(MyArtsVideoTableViewCell::reuseIdentifier,
                        [] { return std::make_shared<MyArtsVideoTableViewCell>(); });
}

void MyArtsViewController::viewWillAppear(bool /*animated*/) {
    // Appearing always reloads, so the rows are current even before any notification arrives.
    reloadList();
    // A video finishing on the server shows up without a pull.
    videoFollow_ = VideoGenerator::shared().followVideos();
}

void MyArtsViewController::viewDidDisappear(bool /*animated*/) {
    // Ends the following begun in viewWillAppear; the next appearance starts a new one.
    videoFollow_.cancel();
}

void MyArtsViewController::reloadList() {
    // The guard matters because a reload can be requested before the view is loaded, when the
    // table outlet may not be there yet.
    if (isViewLoaded()) myArtsTableView()->reloadData();
}

// Changes only the page and the look of the buttons. Callers that need new rows call reloadList
// afterwards, as both tap handlers do.
void MyArtsViewController::selectSegment(ItemTypes type) {
    pageType = type;
    auto selected = kit::namedColorOrWhite("diffuison_selected");
    auto unselected = kit::namedColorOrWhite("textView_color");
    photoButton()->setBackgroundColor(type == ItemTypes::photo ? selected : unselected);
    videoButton()->setBackgroundColor(type == ItemTypes::video ? selected : unselected);
    photoButton()->setSelected(type == ItemTypes::photo);
    videoButton()->setSelected(type == ItemTypes::video);
}

void MyArtsViewController::photoButtonTapped() {
    selectSegment(ItemTypes::photo);
    reloadList();
}

void MyArtsViewController::videoButtonTapped() {
    selectSegment(ItemTypes::video);
    reloadList();
}

void MyArtsViewController::refreshControlDataUpdate() {
    // The pictures are on the device; only the videos are asked for again. The spinner stops when
    // the backend has answered.
    std::weak_ptr<MyArtsViewController> weak =
        std::dynamic_pointer_cast<MyArtsViewController>(shared_from_this());
    // The request can outlast the screen, so the answer is ignored when the weak pointer no longer
    // locks.
    VideoGenerator::shared().fetchVideos([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        screen->reloadList();
        screen->refreshControl->endRefreshing();
    });
}

// The list ---------------------------------------------------------------------------------------

int MyArtsViewController::numberOfItems(kit::CollectionView&, int /*section*/) {
    // The count is taken from the shared list at the moment the table asks, not from a copy.
    std::size_t count = pageType == ItemTypes::photo ? CreationHistory::shared().promptList.size()
                                                     : VideoGenerator::shared().userGeneratedVideos.size();
    // The empty state is kept in step here because every reload asks for the count: 0 items gives
    // setHidden(false) and shows it, 3 items gives setHidden(true).
    noPromtsView()->setHidden(count > 0);
    kit::log((pageType == ItemTypes::photo ? "UserPhotoPrompts.count:" : "userGeneratedVideos.count:") +
             std::to_string(count));
    return static_cast<int>(count);
}

std::shared_ptr<kit::ReusableCell> MyArtsViewController::cellForItem(kit::CollectionView& view,
                                                                     kit::IndexPath indexPath) {
    // The cast to size_t turns a negative index into a huge one, so the single comparison with
    // size() below rejects it as well.
    auto index = static_cast<std::size_t>(indexPath.item);
    auto self = std::dynamic_pointer_cast<MyArtsViewController>(shared_from_this());
    if (pageType == ItemTypes::photo) {
        auto cell =
            view.dequeue<MyArtsPhotoTableViewCell>(MyArtsPhotoTableViewCell::reuseIdentifier, indexPath);
        const auto& list = CreationHistory::shared().promptList;
        // The list may have shrunk since the table asked for the count. The row is then returned
        // unconfigured instead of reading past the end.
        if (cell && index < list.size()) cell->configure(list[index], self);
        return cell;
    }
    auto cell = view.dequeue<MyArtsVideoTableViewCell>(MyArtsVideoTableViewCell::reuseIdentifier, indexPath);
    const auto& list = VideoGenerator::shared().userGeneratedVideos;
    // The same bounds check as for pictures, against the videos. self is passed as the row's
    // owner, and the row keeps it only weakly.
    if (cell && index < list.size()) cell->configure(list[index], self);
    return cell;
}

std::optional<kit::Size> MyArtsViewController::sizeForItem(kit::CollectionView& view, kit::IndexPath) {
    // Rows span the table's current width, while the height is the same for both kinds.
    return kit::Size{view.bounds().size.width, rowHeight};
}

void MyArtsViewController::didSelectItem(kit::CollectionView& view, kit::IndexPath indexPath) {
    view.deselectItem(indexPath, true);
    // The creation the row shows, not whatever the list holds at that index by now.
    auto shown = view.visibleCell(indexPath);
    // The type of the visible row decides what opens, not pageType. photoPack is empty until
    // configure has run, so a blank row falls through.
    if (auto row = std::dynamic_pointer_cast<MyArtsPhotoTableViewCell>(shown); row && row->photoPack) {
        openResult(*row->photoPack);
        return;
    }
    if (auto row = std::dynamic_pointer_cast<MyArtsVideoTableViewCell>(shown); row && row->pack) {
        openResult(*row->pack);
        return;
    }
    // A visible row without a record opens nothing; guessing from the index could open a different
    // creation.
    if (shown) return;
    // Not on screen (a selection made by code): the list as it is now.
    auto index = static_cast<std::size_t>(indexPath.item);
    if (pageType == ItemTypes::photo) {
        const auto& list = CreationHistory::shared().promptList;
        // The index is checked again, since a selection made by code may name a row the list no
        // longer has.
        if (index < list.size()) openResult(list[index]);
    } else {
        const auto& list = VideoGenerator::shared().userGeneratedVideos;
        if (index < list.size()) openResult(list[index]);
    }
}

void MyArtsViewController::openResult(const MyPhotoPrompt& photo) {
    auto self = std::dynamic_pointer_cast<MyArtsViewController>(shared_from_this());
    // A record without a result passes an empty image string. The designated initializers must
    // follow the order in which ResultInput declares its fields.
    open(Screens::result,
         ResultInput{.photoPrompt = photo,
                     .result = Result{photo.result ? photo.result->resultImage : std::string()},
                     .camePageType = ResultPageType::myArtsPhoto,
                     .delegate = self});
}

void MyArtsViewController::openResult(const VideoPack& video) {
    // A video still being made has nothing to show yet.
    if (video.status != VideoStatus::finished) return;
    auto self = std::dynamic_pointer_cast<MyArtsViewController>(shared_from_this());
    // The picture fields are left at their defaults; camePageType tells the result screen that the
    // creation is a video.
    open(Screens::result,
         ResultInput{.camePageType = ResultPageType::myArtsVideo, .videoItem = video, .delegate = self});
}

// The rows' menus ------------------------------------------------------------------------------------

void MyArtsViewController::savePhotoTapped(const MyPhotoPrompt& photo) {
    viewModel->savePhoto(photo);
}

void MyArtsViewController::saveVideoTapped(const VideoPack& video) {
    viewModel->saveVideo(video);
}

// Both row delegate interfaces declare this method with the same signature, so this one override
// serves picture rows and video rows alike.
void MyArtsViewController::copyPromptTapped(const std::string& prompt) {
    viewModel->copyPrompt(prompt);
}

void MyArtsViewController::sharePhotoTapped(const MyPhotoPrompt& photo) {
    // Sharing bypasses the view model: the helper gets the record and this screen directly.
    sharePhoto(photo, shared_from_this());
}

void MyArtsViewController::shareVideoTapped(const VideoPack& video) {
    shareVideo(video, shared_from_this());
}

// title is a localization key, not finished text. remove runs only on OK; Cancel drops it without
// a call.
void MyArtsViewController::confirmDeletion(const std::string& title, std::function<void()> remove) {
    AlertHelper::showAlert(shared_from_this(), kit::localized(title),
                           kit::localized("This action cannot be undone. Are you sure?"),
                           kit::AlertStyle::alert, {AlertButtonType::OK, AlertButtonType::Cancel},
                           [remove = std::move(remove)](AlertButtonType button) {
                               if (button == AlertButtonType::OK) remove();
                           });
}

void MyArtsViewController::deletePhotoTapped(const MyPhotoPrompt& photo) {
    // The alert may stay up after the screen has gone. Holding the model weakly means a late OK
    // then deletes nothing.
    std::weak_ptr<MyArtsViewModel> model = viewModel;
    // The record is captured by value, so a list that changes while the alert is open cannot alter
    // which picture is deleted.
    confirmDeletion("Photo will be deleted from collection", [model, photo] {
        if (auto owner = model.lock()) owner->removePhoto(photo);
    });
}

void MyArtsViewController::deleteVideoTapped(const VideoPack& video) {
    std::weak_ptr<MyArtsViewModel> model = viewModel;
    // Works like the picture case, with the video copied into the closure until the user answers.
    confirmDeletion("Video will be deleted from collection", [model, video] {
        if (auto owner = model.lock()) owner->removeVideo(video);
    });
}

} // namespace lumo
