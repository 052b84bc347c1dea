/*
 * Carries out the row menu's save, copy and delete actions and reports the outcome in alerts. A
 * save asks for library access, passes the answer to a share helper and returns through savedVideo
 * or savedPhoto. Confirmations of success wait for confirmationDelay, while errors show at once.
 * The screen is reached only through the weak delegate, for a place to present alerts and to
 * reload the list after a removal.
 */
#include "Lumo/myarts/MyArtsViewModel.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Services/PhotoLibrary.h"
#include "Kit/Services/Services.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/MediaKind.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/myarts/ShareHelpers.h"
#include "Lumo/support/AlertHelper.h"
#include "Lumo/video/VideoGenerator.h"

#include <system_error>

namespace fs = std::filesystem;

namespace lumo {

namespace {

// Asks for library access, then hands the answer (which may come on any thread) to `save` on the
// main queue.
void withLibraryAccess(std::function<void(kit::PhotoAuthorizationStatus)> save) {
    auto library = kit::PhotoLibrary::shared();
    if (!library) {
        // Without a library, save still runs, directly on the caller's thread and with denied, so
        // the caller's flow does not simply stop.
        save(kit::PhotoAuthorizationStatus::denied);
        return;
    }
    library->requestAuthorization([save = std::move(save)](kit::PhotoAuthorizationStatus status) {
        kit::onMain([save, status] { save(status); });
    });
}

} // namespace

void MyArtsViewModel::showAlert(const std::string& title, const std::string& message) {
    auto owner = delegate.lock();
    // The title is localized here, but the message is shown as it comes. With the delegate gone, a
    // null presenter is passed on.
    AlertHelper::showAlert(owner ? owner->presentingScreen() : nullptr, kit::localized(title), message,
                           kit::AlertStyle::alert, {AlertButtonType::OK}, nullptr);
}

void MyArtsViewModel::showAlertLater(const std::string& title) {
    std::weak_ptr<MyArtsViewModel> weak = weak_from_this();
    // pending_ keeps the delayed call, and the weak pointer makes it do nothing if the model has
    // gone by then.
    pending_ += kit::afterDelay(confirmationDelay, [weak, title] {
        if (auto self = weak.lock()) self->showAlert(title);
    });
}

void MyArtsViewModel::saveVideo(const VideoPack& video) {
    std::weak_ptr<MyArtsViewModel> weak = weak_from_this();
    withLibraryAccess([weak, video](kit::PhotoAuthorizationStatus status) {
        // Only the report depends on the model: if it has gone, the save still proceeds but nobody
        // is told the result.
        saveVideoToLibrary(status, video, [weak](bool saved, std::optional<std::string> error) {
            if (auto self = weak.lock()) self->savedVideo(saved, error);
        });
    });
}

void MyArtsViewModel::savedVideo(bool saved, const std::optional<std::string>& error) {
    if (saved) {
        kit::log("Download success");
        showAlertLater("Video is successfully saved");
        return;
    }
    if (error) kit::log(*error);
    // Why it failed: the download may have failed or timed out.
    showAlert("Error Please Try Again!", error.value_or(""));
}

void MyArtsViewModel::savePhoto(const MyPhotoPrompt& photo) {
    std::weak_ptr<MyArtsViewModel> weak = weak_from_this();
    withLibraryAccess([weak, photo](kit::PhotoAuthorizationStatus status) {
        // Same path as for videos, ending in savedPhoto.
        savePhotoToLibrary(status, photo, [weak](bool saved, std::optional<std::string> error) {
            if (auto self = weak.lock()) self->savedPhoto(saved, error);
        });
    });
}

void MyArtsViewModel::savedPhoto(bool saved, const std::optional<std::string>& error) {
    if (saved) {
        showAlertLater("Photo is successfully saved");
        return;
    }
    if (error) kit::log(*error);
    // Unlike a failed video save, the reason goes only to the log and the alert has no message
    // text.
    showAlert("Error Please Try Again!");
}

void MyArtsViewModel::copyPrompt(const std::string& prompt) {
    if (auto pasteboard = kit::Services::current().pasteboard) pasteboard->setString(prompt);
    showAlertLater("Copied to clipboard");
}

void MyArtsViewModel::removeVideo(const VideoPack& video) {
    auto& generator = VideoGenerator::shared();
    // The video is removed from the user's list, from the device and through the generator's own
    // deletion. The reload comes last, so the rows are counted after all three calls.
    generator.removeUserVideo(video.videoId);
    FileManagerHelper().deleteVideoFile(video.videoId);
    generator.deleteVideo(video);
    if (auto owner = delegate.lock()) owner->reloadList();
}

void MyArtsViewModel::removePhoto(const MyPhotoPrompt& photo) {
    // History is looked up by id, so the record passed in need not be the same object as the
    // stored one.
    CreationHistory::shared().removePrompts(photo.photoId);
    removePhotoFiles(photo.photoId);
    if (auto owner = delegate.lock()) owner->reloadList();
}

// Works from the id alone and touches no state of the model.
bool MyArtsViewModel::removePhotoFiles(const std::string& photoId) {
    return FileManagerHelper::removeCreationFiles(photoId);
}

} // namespace lumo
