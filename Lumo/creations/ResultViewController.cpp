/*
 * Presents one finished creation, picture or video, and turns button taps into saving, sharing,
 * deleting, rating, upscaling or generating again. The opener's input has to be in place before
 * viewDidLoad, which builds the view model, fills the prompt and lets configure() arrange the page
 * for its type. Storage and download work goes to the view model, which answers through a weak
 * delegate with messages, a loading overlay, a share sheet or a finished deletion. The try sheet
 * and the resolution sheet report back the same way, through generateAgain() and startUpscale().
 * Video playback is tied to observers that live from viewWillAppear to viewDidDisappear.
 */
#include "Lumo/creations/ResultViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Services/ImageLoader.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/BlurView.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/Extensions+UIView.h"
#include "Lumo/LoopingVideo.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/creations/ResolutionSheetViewController.h"
#include "Lumo/creations/TrySheetViewController.h"
#include "Lumo/myarts/ShareHelpers.h"
#include "Lumo/support/AlertHelper.h"
#include "Lumo/support/RateHelper.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

namespace {

// The child name under which the video view is attached to containerView.
constexpr const char* kPlayerLayerName = "playerLayer";
// Shared by viewDidLoad, which adds the blur under this name, and viewDidLayoutSubviews, which
// looks it up again to size it.
constexpr const char* kBlurName = "blurView";

} // namespace

ResultViewController::ResultViewController() : BaseViewController(screenName) {}
ResultViewController::~ResultViewController() = default;

void ResultViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    // Every outlet exists from the start, whatever this page shows.
    (void)resultImage();
    (void)containerView();
    // Needs the screen to be owned by a shared_ptr already, so this cannot move into the
    // constructor.
    auto self = std::static_pointer_cast<ResultViewController>(shared_from_this());
    viewModel = std::make_shared<ResultViewModel>();
    // The screen owns the model and the model locks its delegate for each use, so the two do not
    // keep each other alive.
    viewModel->delegate = self;

    // The picture, through the image downloader; the view shows it once it has arrived.
    if (photoPrompt) {
        // The download can finish after the screen is gone; holding it weakly lets the callback
        // drop the picture instead of prolonging the screen's life.
        std::weak_ptr<ResultViewController> weak = self;
        kit::ImageLoader::shared().loadImage(
            photoPrompt->promptPhotoUrl,
            [weak](std::shared_ptr<const kit::Bitmap> image, const std::string& error) {
                auto screen = weak.lock();
                if (!screen) return;
                if (image && !image->empty())
                    screen->resultImage()->setBitmap(std::move(image));
                else
                    kit::log("Error when loading the result image: " + error);
            });
    }
    // The prompt comes from the video on the My Arts video page and from the photo on the other
    // pages; a missing item gives an empty text.
    userPrompt()->setText(camePageType == ResultPageType::myArtsVideo
                              ? (videoItem ? videoItem->prompt : "")
                              : (photoPrompt ? photoPrompt->promptText : ""));
    // Copy, recreate and generateAgain() read the prompt back from this view, so keeping it
    // read-only means they get the text set above.
    userPrompt()->setEditable(false);
    configure();

    hdButton()->onTap(kit::weakAction(*this, &ResultViewController::hdButtonTapped));
    recreateButton()->onTap(kit::weakAction(*this, &ResultViewController::recreateButtonTapped));
    downloadButton()->onTap(kit::weakAction(*this, &ResultViewController::downloadButtonTapped));
    copyButton()->onTap(kit::weakAction(*this, &ResultViewController::copyButtonTapped));
    shareButton()->onTap(kit::weakAction(*this, &ResultViewController::shareButtonTapped));
    closeButton()->onTap(kit::weakAction(*this, &ResultViewController::closeButtonTapped));
    likeButton()->onTap(kit::weakAction(*this, &ResultViewController::likeButtonTapped));
    dislikeButton()->onTap(kit::weakAction(*this, &ResultViewController::dislikeButtonTapped));

    downloadButton()->setTitle(kit::localized("Download"));
    closeButton()->setImageName("close_icon");
    copyButton()->setImageName("copy_icon");
    likeButton()->setImageName("like_icon");
    dislikeButton()->setImageName("dislike_icon");
    recreateButton()->setImageName("recreate_icon");
    std::weak_ptr<ResultViewController> weak = self;
    // Queued on the main queue, so the gradient is added after viewDidLoad has returned. The check
    // for existing layers keeps a second gradient from being stacked on the button.
    kit::MainQueue::main().async([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        auto button = screen->downloadButton();
        if (button->gradientLayers().empty()) addStandardGradient(*button);
    });
    // HD and recreate are round, with a dark blur behind their icons.
    for (const auto& button : {hdButton(), recreateButton()}) {
        auto blur = std::make_shared<kit::BlurView>(kit::BlurStyle::dark);
        // The blur is a child of the button; with interaction off it does not take the taps meant
        // for the button.
        blur->setUserInteractionEnabled(false);
        button->addChild(kBlurName, blur);
    }
}

// Applies the arrangement worked out by ResultViewModel::layout() to the outlets. Optional fields
// that are empty leave their button untouched: a My Arts photo, for example, sets neither hdTitle
// nor recreateHidden.
void ResultViewController::configure() {
    const auto layout = ResultViewModel::layout(camePageType, photoPrompt, PhotoGenerator::shared().scale);
    auto share = shareButton();
    // One button serves both roles: a titled Delete without an icon in My Arts, an untitled share
    // icon elsewhere. shareButtonTapped() makes the same split by page type, so the two must stay
    // in step.
    if (layout.shareDeletes) {
        share->setTitle(kit::localized("Delete"));
        share->setImageName("");
    } else {
        share->setTitle("");
        share->setImageName("result_share");
    }
    hdButton()->setHidden(layout.hdHidden);
    if (layout.hdTitle) hdButton()->setTitle(kit::localized(*layout.hdTitle));
    if (layout.recreateHidden) recreateButton()->setHidden(*layout.recreateHidden);
    likeView()->setHidden(layout.likeViewHidden);
    textContainerViewTopConstrait()->setConstant(layout.promptTop);
    // The page type alone is not enough: without a video item, or without a source for it, no
    // player is made.
    if (layout.showsVideo && videoItem) {
        if (auto source = looping::videoSource(*videoItem)) {
            // V2: a player is made once; later calls only play it again.
            if (!queuePlayer && !playerLayer) {
                looping::start(*source, *containerView(), kPlayerLayerName, playerLayer, queuePlayer);
                looper = true;
                playerItem = *source;
            } else {
                looping::resume(playerLayer, queuePlayer);
            }
        }
    }
}

void ResultViewController::viewWillAppear(bool /*animated*/) {
    // Runs after configure() and decides the HD button's visibility anew from the photo and
    // result, so this value replaces layout.hdHidden whenever the screen appears.
    hdButton()->setHidden(!ResultViewModel::offersHD(photoPrompt, result));
    // Observers from an earlier appearance go first; otherwise a screen that appears twice would
    // handle each notification twice.
    appearanceObservers_.clear();
    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    auto resume = [weak](const kit::Notification&) {
        if (auto screen = std::dynamic_pointer_cast<ResultViewController>(weak.lock()))
            screen->willEnterForeground();
    };
    // Both notifications lead to the same resume: one picks playback up after the app was in the
    // background, the other starts the video again at its end, which is what makes it loop.
    appearanceObservers_ += center.observe(kit::applicationWillEnterForegroundNotification, resume);
    appearanceObservers_ += center.observe(kit::playerItemDidPlayToEndTimeNotification, resume);
    viewDidLayoutSubviews();
}

void ResultViewController::viewDidAppear(bool /*animated*/) {
    viewDidLayoutSubviews();
    // The shell gives the views their sizes as the screen comes in; round the buttons again once
    // it has.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    layoutPass_ = kit::afterDelay(kit::NavigationController::transitionDuration, [weak] {
        if (auto screen = std::dynamic_pointer_cast<ResultViewController>(weak.lock()))
            screen->viewDidLayoutSubviews();
    });
}

// Without this, a covered screen would go on restarting its video at every end or return to the
// foreground.
void ResultViewController::viewDidDisappear(bool /*animated*/) {
    appearanceObservers_.clear();
}

// Can be repeated freely, as it just derives sizes from the current bounds. It is called on
// appearing and once more after the transition, since bounds read earlier may not be final.
void ResultViewController::viewDidLayoutSubviews() {
    containerView()->setClipsToBounds(true);
    containerView()->setCornerRadius(20);
    looping::fit(playerLayer, *containerView());
    for (const auto& button : {hdButton(), recreateButton()}) {
        // Half the width turns a square button into a circle: 44 wide gives a radius of 22. The
        // blur gets the same size and radius so that it matches the button's outline.
        const double radius = button->bounds().size.width / 2;
        button->setCornerRadius(radius);
        button->setClipsToBounds(true);
        if (auto blur = button->child(kBlurName)) {
            blur->setSize(button->bounds().size);
            blur->setCornerRadius(radius);
        }
    }
}

void ResultViewController::willEnterForeground() {
    looping::resume(playerLayer, queuePlayer);
}

void ResultViewController::closeButtonTapped() {
    if (auto stack = navigationController()) stack->popToRootViewController(true);
}

void ResultViewController::copyButtonTapped() {
    if (auto pasteboard = kit::Services::current().pasteboard) pasteboard->setString(userPrompt()->text());
    showSimpleAlert(*this, kit::localized("Copied to clipboard"), "");
}

// Records the rating and at once gives the page the look that layout() picks for a rated photo, so
// it looks the same when reopened. The prompt moves up into the space the like view leaves.
void ResultViewController::applyRated() {
    if (photoPrompt) viewModel->rate(*photoPrompt);
    textContainerViewTopConstrait()->setConstant(ResultViewModel::promptTopWithoutRating);
    likeView()->setHidden(true);
}

void ResultViewController::likeButtonTapped() {
    if (!photoPrompt) return;
    applyRated();
    RateHelper::requestReview();
}

// A dislike is stored as the same flag as a like; the difference is what follows, here an offer to
// try again instead of a review request.
void ResultViewController::dislikeButtonTapped() {
    if (!photoPrompt) return;
    applyRated();
    openTrySheet();
}

// The picture saved is the bitmap currently in the view. If it has not arrived yet, savePhoto()
// returns without doing anything.
void ResultViewController::downloadButtonTapped() {
    if (camePageType == ResultPageType::myArtsVideo) {
        if (videoItem) viewModel->saveVideo(*videoItem);
        return;
    }
    viewModel->savePhoto(resultImage()->bitmap());
}

void ResultViewController::shareButtonTapped() {
    switch (camePageType) {
    case ResultPageType::upscale:
    case ResultPageType::generating:
        if (photoPrompt) viewModel->sharePhoto(*photoPrompt);
        break;
    case ResultPageType::myArtsPhoto:
    case ResultPageType::myArtsVideo: {
        const bool video = camePageType == ResultPageType::myArtsVideo;
        // Checked before asking, so the user is not asked to confirm a deletion that has no item
        // behind it.
        if (video ? !videoItem : !photoPrompt) return;
        std::weak_ptr<kit::ViewController> weak = weak_from_this();
        AlertHelper::showAlert(shared_from_this(),
                               kit::localized(video ? "Video will be deleted from collection"
                                                    : "Photo will be deleted from collection"),
                               kit::localized("This action cannot be undone. Are you sure?"),
                               kit::AlertStyle::alert, {AlertButtonType::OK, AlertButtonType::Cancel},
                               [weak, video](AlertButtonType button) {
                                   // The answer comes later, so the screen and its item are looked
                                   // up again instead of being captured. Any button other than OK
                                   // leaves the creation alone.
                                   if (button != AlertButtonType::OK) return;
                                   auto screen = std::dynamic_pointer_cast<ResultViewController>(weak.lock());
                                   if (!screen) return;
                                   if (video && screen->videoItem)
                                       screen->viewModel->deleteVideo(*screen->videoItem);
                                   else if (!video && screen->photoPrompt)
                                       screen->viewModel->deletePhoto(*screen->photoPrompt);
                               });
        break;
    }
    }
}

void ResultViewController::hdButtonTapped() {
    // On the upscale page the button carries the factor as its title, such as 4x, and a tap does
    // nothing.
    if (camePageType != ResultPageType::generating && camePageType != ResultPageType::myArtsPhoto) return;
    if (!ResultViewModel::offersHD(photoPrompt, result)) return;
    auto sheet = kit::ScreenRegistry::shared().instantiate<ResolutionSheetViewController>(
        ResolutionSheetViewController::screenName);
    // Presentation and delegate have to be set before present(); through the delegate the sheet
    // reaches startUpscale().
    sheet->sheetPresentation =
        kit::SheetPresentation{{kit::SheetDetent::custom(ResolutionSheetViewController::sheetHeight)}};
    sheet->delegate = std::static_pointer_cast<ResultViewController>(shared_from_this());
    present(sheet, true);
}

// Called once the resolution sheet has gone. Passes on the result to enlarge and the id of the
// photo it came from, or no id when there is no photo.
void ResultViewController::startUpscale() {
    auto picture = result;
    auto replaced = photoPrompt ? std::optional<std::string>(photoPrompt->photoId) : std::nullopt;
    open(Screens::upscaleGenerating, UpscaleInput{picture, replaced});
}

// Stores the prompt with the generator that matches the page before the try sheet opens. For
// pictures the selected style's text is cut off the end first.
void ResultViewController::recreateButtonTapped() {
    const auto text = userPrompt()->text();
    if (camePageType == ResultPageType::myArtsVideo) {
        VideoGenerator::shared().setCurrentUserPrompt(text);
    } else {
        auto& generator = PhotoGenerator::shared();
        generator.updatePrompt(
            ResultViewModel::promptForGeneratingAgain(text, generator.currentSelectedStyle));
    }
    openTrySheet();
}

// Reached from recreate and from dislike. The sheet gets either the video item or the bitmap now
// on screen, and camePhotoPage tells it which of the two applies.
void ResultViewController::openTrySheet() {
    auto sheet =
        kit::ScreenRegistry::shared().instantiate<TrySheetViewController>(TrySheetViewController::screenName);
    sheet->sheetPresentation =
        kit::SheetPresentation{{kit::SheetDetent::custom(TrySheetViewController::sheetHeight)}};
    if (camePageType == ResultPageType::myArtsVideo) {
        sheet->tryVideoItem = videoItem;
        sheet->camePhotoPage = false;
    } else {
        sheet->image = resultImage()->bitmap();
        sheet->camePhotoPage = true;
    }
    sheet->delegate = std::static_pointer_cast<ResultViewController>(shared_from_this());
    present(sheet, true);
}

// The try sheet's way back. The prompt is stored here as well, because the dislike path opens that
// sheet without storing one.
void ResultViewController::generateAgain() {
    const auto text = userPrompt()->text();
    const bool video = camePageType == ResultPageType::myArtsVideo;
    // A video's prompt goes to the video generator only; a picture's style text is sent once.
    if (video) {
        VideoGenerator::shared().setCurrentUserPrompt(text);
    } else {
        auto& generator = PhotoGenerator::shared();
        generator.updatePrompt(
            ResultViewModel::promptForGeneratingAgain(text, generator.currentSelectedStyle));
    }
    open(Screens::generating, GeneratingInput{video ? PageType::video : PageType::photo});
}

// Takes untranslated texts, as the view model sends them, and localizes them here. An empty
// message is passed through without a lookup.
void ResultViewController::showMessage(const std::string& title, const std::string& message) {
    showSimpleAlert(*this, kit::localized(title), message.empty() ? message : kit::localized(message));
}

void ResultViewController::showLoading(bool loading) {
    if (loading)
        progressOverlay()->show();
    else
        progressOverlay()->hide();
}

void ResultViewController::presentShareSheet(const MyPhotoPrompt& photo) {
    sharePhoto(photo, shared_from_this());
}

// Called by the view model after the deletion. The opener's delegate hears of the change before
// the screen pops to the root; it is held weakly, so one that no longer exists is skipped.
void ResultViewController::creationDeleted() {
    if (auto listener = delegate.lock()) listener->creationsDidChange();
    if (auto stack = navigationController()) stack->popToRootViewController(true);
}

} // namespace lumo
