/*
 * Fetches the finished photos of a pack and lets the person swipe through them: right saves a
 * photo to the library, any other direction passes it by. viewDidLoad calls loadResults, whose
 * reply goes either to showResults, which builds the card stack, or to showLoadFailure, which
 * offers another try or the way back. Cards refer to allImages by index, and the list is not
 * shortened as cards leave, so an index still fits for a late save. When the cards run out, or
 * there were none, the checked screen follows after a delay.
 */
#include "Lumo/headshot/ResultCardsViewController.h"

#include "Cloud/Client.h"
#include "Cloud/Json.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Services/ImageLoader.h"
#include "Kit/Services/PhotoLibrary.h"
#include "Kit/UI/Action.h"
#include "Kit/UI/ImageView.h"
#include "Kit/UI/NavigationController.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/headshot/CreatingViewController.h"
#include "Lumo/headshot/FeedbackMailSender.h"
#include "Lumo/headshot/FeedbackViewController.h"
#include "Lumo/headshot/RemotePicture.h"
#include "Lumo/support/AlertHelper.h"
#include "Lumo/support/RateHelper.h"

namespace lumo {

namespace {
// Gives null when the screen is gone or is of another type, so callbacks test the result before
// using it.
std::shared_ptr<ResultCardsViewController> screenOf(const std::weak_ptr<kit::ViewController>& weak) {
    return std::dynamic_pointer_cast<ResultCardsViewController>(weak.lock());
}
} // namespace

std::optional<std::vector<std::string>>
ResultCardsViewController::resultsFromReply(const cloud::Value& data) {
    // An empty optional means a reply of the wrong shape, while an empty list is a valid answer
    // without photos: the first leads to the failure alert, the second to the checked screen.
    if (!data.isMap() || data.asMap().empty()) return std::nullopt;
    const cloud::Value& body = data["body"];
    if (!body.isMap() || body.asMap().empty()) return std::nullopt;
    const cloud::Value& results = body["results"];
    if (!results.isList()) return std::nullopt;
    std::vector<std::string> addresses;
    for (const auto& entry : results.asList()) {
        // One entry that is not text refuses the whole reply, rather than showing a pack with
        // photos missing.
        if (!entry.isString()) return std::nullopt;
        addresses.push_back(entry.asString());
    }
    return addresses;
}

void ResultCardsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    containerView()->setClipsToBounds(false);
    countLabel()->setText("");
    reportButton()->setImageName("dislike_icon");
    settingsButton()->setImageName("settings_icon");
    deleteButton()->setImageName("clear_icon");
    saveButton()->setImageName("download_icon");
    deleteButton()->onTap(kit::weakAction(*this, &ResultCardsViewController::deleteTapped));
    saveButton()->onTap(kit::weakAction(*this, &ResultCardsViewController::saveTapped));
    reportButton()->onTap(kit::weakAction(*this, &ResultCardsViewController::reportTapped));
    settingsButton()->onTap(kit::weakAction(*this, &ResultCardsViewController::settingsTapped));
    loadResults();
}

// Has to run before the view loads, since viewDidLoad sends both ids at once.
void ResultCardsViewController::prepareForSplashRoute(const SplashRoute& route) {
    modelId = route.modelId;
    packId = route.packId;
}

// --- Loading ---

void ResultCardsViewController::loadResults() {
    progressOverlay()->show();
    // Try again comes back here, so the list starts empty each time.
    allImages.clear();
    const auto uid = Backend::currentUid();
    auto client = Backend::client();
    if (!uid || !client) {
        showLoadFailure();
        return;
    }
    // An absent id is sent as an explicit null, so the request has all three keys either way.
    auto optionalText = [](const std::optional<std::string>& text) {
        return text ? cloud::Value(*text) : cloud::Value(nullptr);
    };
    const cloud::Value data = cloud::Value::Map{
        {"userId", *uid}, {"modelId", optionalText(modelId)}, {"packId", optionalText(packId)}};
    kit::log("body" + cloud::json::dump(data));
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    client->call("getResult", data, [weak](cloud::Result<cloud::Value> reply) {
        auto self = screenOf(weak);
        if (!self) return;
        if (!reply) {
            kit::log("Error when starting get result queue: " + reply.error().description());
            self->showLoadFailure();
            return;
        }
        auto images = resultsFromReply(reply.value());
        if (!images) {
            kit::log("Unexpected get result reply: " + cloud::json::dump(reply.value()));
            self->showLoadFailure();
            return;
        }
        self->showResults(std::move(*images));
    });
}

void ResultCardsViewController::showResults(std::vector<std::string> images) {
    auto& defaults = kit::UserDefaults::standard();
    // The first address is stored once, from the first reply that has photos; an empty stored text
    // counts as none.
    const auto first = defaults.stringForKey(DefaultsKeys::firstDownloadPhoto);
    if ((!first || first->empty()) && !images.empty())
        defaults.setObject(images.front(), DefaultsKeys::firstDownloadPhoto);
    allImages = std::move(images);
    progressOverlay()->hide();
    if (allImages.empty()) {
        // Nothing to swipe: straight on to the checked screen.
        refreshCount();
        showCheckedLater();
        return;
    }
    if (imageCards) return;
    imageCards = std::make_shared<kit::CardStackView>();
    auto self = std::dynamic_pointer_cast<ResultCardsViewController>(shared_from_this());
    imageCards->setDataSource(self);
    imageCards->setDelegate(self);
    auto container = containerView();
    // The stack gets its size and both its links before reloadData asks for cards; the count comes
    // after, as it reads the stack's top card.
    imageCards->setSize(container->bounds().size);
    container->addChild("imageCards", imageCards);
    imageCards->reloadData();
    refreshCount();
}

void ResultCardsViewController::showLoadFailure() {
    progressOverlay()->hide();
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    AlertHelper::showAlert(shared_from_this(), kit::localized("Something went wrong"),
                           kit::localized("We couldn't load your photos. Please try again."),
                           kit::AlertStyle::alert, {AlertButtonType::TryAgain, AlertButtonType::Cancel},
                           [weak](AlertButtonType button) {
                               auto self = screenOf(weak);
                               if (!self) return;
                               if (button == AlertButtonType::TryAgain) {
                                   self->loadResults();
                                   return;
                               }
                               // Any answer other than TryAgain leaves the screen, as there are no
                               // cards to show.
                               self->leaveForProgress();
                           });
}

void ResultCardsViewController::leaveForProgress() {
    auto stack = navigationController();
    // If another screen is on top by now, popping or replacing would hit that one, so nothing is
    // done.
    if (!stack || stack->topViewController() != shared_from_this()) return;
    auto screens = stack->viewControllers();
    // Beneath is the progress screen of this pack: it offers the cards again.
    if (screens.size() >= 2 &&
        std::dynamic_pointer_cast<CreatingViewController>(screens[screens.size() - 2])) {
        // With home, progress and cards on the stack, size 3 puts the progress screen at index 1,
        // and one pop returns to it.
        stack->popViewController(true);
        return;
    }
    // Opened at launch, over the headshot home, which has no way to these cards: the pack's
    // progress screen, saying it is ready, takes this screen's place.
    auto progress = modelId && packId && !packId->empty()
                        ? kit::ScreenRegistry::shared().instantiate<CreatingViewController>(Screens::creating)
                        : nullptr;
    // Without a model id and a non-empty pack id no progress screen is made, and popping is what
    // remains.
    if (!progress) {
        stack->popViewController(true);
        return;
    }
    progress->showFinishedPack(modelId.value_or(""), *packId);
    // screens is a copy, so the swap takes effect with setViewControllers: home and cards become
    // home and progress, at the same depth.
    screens.back() = progress;
    stack->setViewControllers(std::move(screens), true);
}

// --- Cards ---

int ResultCardsViewController::numberOfCards(kit::CardStackView&) {
    return int(allImages.size());
}

std::shared_ptr<kit::View> ResultCardsViewController::cardForIndex(kit::CardStackView&, int index) {
    // A card: its part `image` fills it, clipped to its rounded corners.
    auto card = std::make_shared<kit::View>("ResultCard");
    card->setCornerRadius(cardCornerRadius);
    card->setClipsToBounds(true);
    auto image = std::make_shared<kit::ImageView>();
    image->setContentMode(kit::ContentMode::scaleAspectFill);
    image->setCornerRadius(cardCornerRadius);
    // An index outside the list still gives a card, with no picture set.
    if (index >= 0 && std::size_t(index) < allImages.size())
        RemotePicture::show(*image, allImages[std::size_t(index)]);
    card->addChild("image", image);
    return card;
}

void ResultCardsViewController::refreshCount() {
    const auto top = imageCards ? imageCards->topCardIndex() : std::nullopt;
    // Counts the cards left, the top one included: 10 photos with index 3 on top give 7. No top
    // card gives 0.
    countLabel()->setText(top ? std::to_string(int(allImages.size()) - *top) : "0");
}

void ResultCardsViewController::didSwipeCard(kit::CardStackView&, int index, kit::SwipeDirection direction) {
    refreshCount();
    // A pass is logged at once; a save logs its event later, from the library's answer.
    if (direction == kit::SwipeDirection::right)
        save(index);
    else
        logEvent("image_delete");
}

void ResultCardsViewController::didRunOutOfCards(kit::CardStackView&) {
    showCheckedLater();
}

void ResultCardsViewController::showCheckedLater() {
    // One pending timer is enough: a second call while it runs neither restarts it nor pushes the
    // screen twice.
    if (checkedDelay_.isActive()) return;
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    checkedDelay_ = kit::afterDelay(checkedDelay, [weak] {
        if (auto self = screenOf(weak)) self->push(Screens::checked);
    });
}

void ResultCardsViewController::deleteTapped() {
    // Does no work of its own: the logging and saving for a swipe sit in didSwipeCard, so button
    // and finger share one path.
    if (imageCards) imageCards->swipe(kit::SwipeDirection::left, true);
}

void ResultCardsViewController::saveTapped() {
    if (imageCards) imageCards->swipe(kit::SwipeDirection::right, true);
}

// --- Saving ---

void ResultCardsViewController::save(int index) {
    if (index < 0 || std::size_t(index) >= allImages.size()) return;
    const std::string address = allImages[std::size_t(index)];
    // The same address would be refused again, so this failure is reported without a retry.
    if (!RemotePicture::isLoadableAddress(address)) {
        saveFailed(index, false);
        return;
    }
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    // Two steps follow each other, download and then library. Both carry the index rather than the
    // card, which has left the stack, so a failure in either can offer the same save again.
    kit::ImageLoader::shared().loadImage(
        address, [weak, index](std::shared_ptr<const kit::Bitmap> bitmap, const std::string& error) {
            auto library = kit::PhotoLibrary::shared();
            if (!bitmap || bitmap->empty() || !library) {
                kit::log("Error when downloading a photo to save: " + error);
                if (auto self = screenOf(weak)) self->saveFailed(index, true);
                return;
            }
            kit::Image picture;
            picture.bitmap = bitmap;
            library->saveImage(picture, [weak, index](bool saved, const std::string& reason) {
                // The save runs to its end even if the screen has gone; then just the alert is
                // dropped, while the event and the review request still happen.
                auto self = screenOf(weak);
                if (!saved) {
                    kit::log("Error when saving a photo: " + reason);
                    if (self) self->saveFailed(index, true);
                    return;
                }
                // Only a photo that is in the library counts as kept.
                if (auto client = Backend::client()) client->logEvent("image_download", {});
                auto& defaults = kit::UserDefaults::standard();
                // Asks for a review after a saved photo unless the flag is set, then sets it, so
                // later saves do not ask again.
                if (!defaults.boolForKey(DefaultsKeys::isRateBefore)) {
                    RateHelper::requestReview();
                    defaults.setBool(true, DefaultsKeys::isRateBefore);
                }
            });
        });
}

void ResultCardsViewController::saveFailed(int index, bool mayRetry) {
    // The card has already left the stack: the alert offers the save again rather than asking
    // the person to try with a card that is gone.
    if (!mayRetry) {
        AlertHelper::showAlert(shared_from_this(), kit::localized("Photo not saved"),
                               kit::localized("This photo cannot be saved."), kit::AlertStyle::alert,
                               {AlertButtonType::OK}, [](AlertButtonType) {});
        return;
    }
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    AlertHelper::showAlert(shared_from_this(), kit::localized("Photo not saved"),
                           kit::localized("The photo could not be saved to your photo library."),
                           kit::AlertStyle::alert, {AlertButtonType::TryAgain, AlertButtonType::Cancel},
                           [weak, index](AlertButtonType button) {
                               // Any other answer gives the photo up; a retry goes through save
                               // from the start and may end in this alert again.
                               if (button != AlertButtonType::TryAgain) return;
                               if (auto self = screenOf(weak)) self->save(index);
                           });
}

void ResultCardsViewController::logEvent(const std::string& name) {
    if (auto client = Backend::client()) client->logEvent(name, {});
}

// --- Report ---

void ResultCardsViewController::reportTapped() {
    // A tap while the form is up opens no second one.
    if (presentedViewController()) return;
    auto form = kit::ScreenRegistry::shared().instantiate<FeedbackViewController>(Screens::feedback);
    form->delegate = std::dynamic_pointer_cast<ResultCardsViewController>(shared_from_this());
    present(form, true);
}

void ResultCardsViewController::feedbackSubmitted(const std::string& text) {
    FeedbackMailSender::send(*this, text);
}

} // namespace lumo
