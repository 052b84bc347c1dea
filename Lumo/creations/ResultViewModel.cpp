/*
 * Decides how the result screen looks for each way of opening it and carries out its saving,
 * sharing, rating and deleting. The layout and prompt rules are computed from their arguments,
 * apart from the rating, which is read from the user defaults. Saving and sharing finish later:
 * their callbacks hold the model weakly, move to the main thread and reach the screen through its
 * weak delegate. Sharing also keeps state, with a loading flag, the pending photo and an attempt
 * number that together let one outcome count per attempt.
 */
#include "Lumo/creations/ResultViewModel.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Services/PhotoLibrary.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/myarts/ShareHelpers.h"
#include "Lumo/video/VideoGenerator.h"

#include <filesystem>

namespace lumo {

// Starts from the ResultLayout defaults and changes what differs for the page, so a field not set
// in a case keeps its default: the upscale and video pages keep the like view hidden and promptTop
// at 10.
ResultLayout ResultViewModel::layout(ResultPageType page, const std::optional<MyPhotoPrompt>& photo,
                                     int scale) {
    ResultLayout layout;
    // The like view and the prompt distance change together: an unrated photo needs room for the
    // like view above its prompt, a rated one does not.
    auto byRating = [&] {
        bool rated = isRated(photo);
        layout.likeViewHidden = rated;
        layout.promptTop = rated ? promptTopWithoutRating : promptTopWithRating;
    };
    switch (page) {
    case ResultPageType::upscale:
        // A scale of 4 gives the title 4x.
        layout.hdTitle = std::to_string(scale) + "x";
        layout.recreateHidden = true;
        break;
    case ResultPageType::generating:
        layout.hdTitle = "HD";
        layout.recreateHidden = false;
        byRating();
        break;
    case ResultPageType::myArtsVideo:
        layout.shareDeletes = true;
        layout.hdHidden = true;
        layout.recreateHidden = false;
        layout.showsVideo = true;
        break;
    case ResultPageType::myArtsPhoto:
        layout.shareDeletes = true;
        byRating();
        break;
    }
    return layout;
}

// A missing photo or an empty id counts as rated, which hides the like view where there is no key
// to store a rating under. Otherwise the photo id itself is the key, and an id not yet stored
// reads as false.
bool ResultViewModel::isRated(const std::optional<MyPhotoPrompt>& photo) {
    if (!photo || photo->photoId.empty()) return true;
    return kit::UserDefaults::standard().boolForKey(photo->photoId);
}

// HD needs a photo that has not been upscaled and a result with a non-empty image. The screen asks
// both when it appears and when the button is tapped.
bool ResultViewModel::offersHD(const std::optional<MyPhotoPrompt>& photo,
                               const std::optional<Result>& result) {
    return photo && !photo->upscaled && result && !result->resultImage.empty();
}

// Removes the style text from the end of the shown prompt so that it is not sent twice. With the
// style text ", oil" (5 characters), "a cat, oil" (10) is compared from position 5 and becomes "a
// cat". A prompt that does not end in exactly that text comes back whole.
std::string ResultViewModel::promptForGeneratingAgain(const std::string& shown,
                                                      const std::optional<PhotoStyle>& selectedStyle) {
    if (!selectedStyle || selectedStyle->stylePrompt.empty()) return shown;
    const auto& suffix = selectedStyle->stylePrompt;
    // The length test must come first: the sizes are unsigned, so subtracting a longer suffix
    // would wrap around to a huge position.
    if (shown.size() < suffix.size() ||
        shown.compare(shown.size() - suffix.size(), suffix.size(), suffix) != 0)
        return shown;
    return shown.substr(0, shown.size() - suffix.size());
}

void ResultViewModel::rate(const MyPhotoPrompt& photo) {
    if (photo.photoId.empty()) return;
    kit::UserDefaults::standard().setBool(true, photo.photoId);
}

// Ignores a null or empty bitmap, such as a picture that has not loaded yet. Every other outcome
// goes through report, which confirms after photoSavedDelay or shows the error at once.
void ResultViewModel::savePhoto(std::shared_ptr<const kit::Bitmap> image) {
    if (!image || image->empty()) return;
    saveImage = image;
    auto library = kit::PhotoLibrary::shared();
    std::weak_ptr<ResultViewModel> weak = weak_from_this();
    auto report = [weak](bool saved, const std::string& error) {
        auto self = weak.lock();
        if (!self) return;
        auto screen = self->delegate.lock();
        if (!screen) return;
        if (saved) {
            // The wait counts from the moment the library has the picture, never before.
            self->photoSavedConfirmation_ = kit::afterDelay(photoSavedDelay, [weak] {
                auto model = weak.lock();
                auto target = model ? model->delegate.lock() : nullptr;
                if (target) target->showMessage("Photo is successfully saved", "");
            });
        } else {
            kit::log("Error when saving image to lib: " + error);
            screen->showMessage("Error Please Try Again!", "");
        }
    };
    if (!library) {
        report(false, "no photo library");
        return;
    }
    kit::Image picture;
    picture.bitmap = std::move(image);
    // Confirmed only once the library has the picture.
    library->saveImage(picture, [report](bool saved, const std::string& error) {
        // The library may answer on another thread, while report starts a timer and talks to the
        // screen, so the answer moves to the main thread first.
        kit::onMain([report, saved, error] { report(saved, error); });
    });
}

// Asks for photo access first and hands the status to saveVideoToLibrary(), which reports the
// outcome. A failure is shown at once; success is confirmed after videoSavedDelay.
void ResultViewModel::saveVideo(const VideoPack& video) {
    auto library = kit::PhotoLibrary::shared();
    if (!library) return;
    std::weak_ptr<ResultViewModel> weak = weak_from_this();
    library->requestAuthorization([weak, video](kit::PhotoAuthorizationStatus status) {
        saveVideoToLibrary(status, video, [weak](bool saved, std::optional<std::string> error) {
            kit::onMain([weak, saved, error] {
                auto self = weak.lock();
                if (!self) return;
                if (!saved) {
                    if (error) kit::log(*error);
                    // A download that failed or timed out is not left unsaid.
                    if (auto screen = self->delegate.lock())
                        screen->showMessage("Error Please Try Again!", error.value_or(""));
                    return;
                }
                kit::log("Download success");
                self->videoSavedConfirmation_ = kit::afterDelay(videoSavedDelay, [weak] {
                    auto model = weak.lock();
                    if (!model) return;
                    if (auto screen = model->delegate.lock())
                        screen->showMessage("Video is successfully saved", "");
                });
            });
        });
    });
}

// Shares straight away when the file is already stored, otherwise downloads it first. While a
// download is pending, further taps return at the first line, so attempts do not overlap.
void ResultViewModel::sharePhoto(const MyPhotoPrompt& photo) {
    if (isLoading) return;
    auto screen = delegate.lock();
    if (!screen) return;
    FileManagerHelper files;
    if (files.fileExists(photo.photoId, MediaKind::photo)) {
        screen->presentShareSheet(photo);
        return;
    }
    // Fetch the stored copy and share it as soon as it is there; give up after a while, since a
    // failed download never reports.
    isLoading = true;
    sharing_ = photo;
    // Both the timeout and the download carry this number. If attempt 1 times out and its download
    // ends during attempt 2, finishShare() sees 1 against 2 and ignores it.
    const auto attempt = ++shareAttempt_;
    screen->showLoading(true);
    std::weak_ptr<ResultViewModel> weak = weak_from_this();
    shareTimeout_ = kit::afterDelay(shareDownloadTimeout, [weak, attempt] {
        if (auto self = weak.lock()) self->finishShare(attempt, false);
    });
    files.downloadFile(photo.promptPhotoUrl, photo.photoId, MediaKind::photo,
                       [weak, attempt](bool success, const std::optional<std::string>&) {
                           kit::MainQueue::main().async([weak, attempt, success] {
                               if (auto self = weak.lock()) self->finishShare(attempt, success);
                           });
                       });
}

// Ends an attempt for whichever comes first, download or timeout. The later one finds isLoading
// false or a newer attempt number and does nothing.
void ResultViewModel::finishShare(std::uint64_t attempt, bool /*stored*/) {
    if (attempt != shareAttempt_ || !isLoading || !sharing_) return;
    // The state is reset before the screen is looked up, so an early return below cannot leave
    // sharing blocked.
    isLoading = false;
    shareTimeout_.cancel();
    auto photo = *std::exchange(sharing_, std::nullopt);
    auto screen = delegate.lock();
    if (!screen) return;
    screen->showLoading(false);
    // The file is what counts: a second download of the same picture fails to move, yet the first
    // one's file is there.
    if (FileManagerHelper().fileExists(photo.photoId, MediaKind::photo))
        screen->presentShareSheet(photo);
    else
        screen->showMessage("Error! Please Try Again", "");
}

// History and files go first and the screen is told last, because creationDeleted() makes the
// opener's delegate react to the change and closes the page.
void ResultViewModel::deletePhoto(const MyPhotoPrompt& photo) {
    CreationHistory::shared().removePrompts(photo.photoId);
    FileManagerHelper::removeCreationFiles(photo.photoId);
    if (auto screen = delegate.lock()) screen->creationDeleted();
}

// Clears the video's entry, its file and the generator's own record before the screen is told, in
// the same order of work and notice as deletePhoto().
void ResultViewModel::deleteVideo(const VideoPack& video) {
    auto& generator = VideoGenerator::shared();
    generator.removeUserVideo(video.videoId);
    FileManagerHelper().deleteVideoFile(video.videoId);
    generator.deleteVideo(video);
    if (auto screen = delegate.lock()) screen->creationDeleted();
}

} // namespace lumo
