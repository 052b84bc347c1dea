/*
 * Hands a creation's stored file to the share sheet or the photo library. Photos are looked up
 * directly in the local store, while both video paths go through `withStoredVideo`, which calls
 * its continuation at once for a stored file and otherwise after a download raced against a timer.
 * The save functions check the photo permission before they touch a file, and pass the library's
 * result on to the caller's completion. Screens are held weakly while a download runs, so waiting
 * for a video does not keep a closed screen alive.
 */
#include "Lumo/myarts/ShareHelpers.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/ViewController.h"
#include "Lumo/FileManagerHelper.h"
#include "Lumo/myarts/MyArtsPhotoTableViewCell.h"
#include "Lumo/support/AlertHelper.h"
#include "Lumo/video/VideoGenerator.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace lumo {

namespace {

using SaveCompletion = std::function<void(bool, std::optional<std::string>)>;

// Targets the share sheet leaves out, by the platform's activity-type names.
const std::vector<std::string>& excludedShareTargets() {
    // Built on the first call and kept for the life of the process, so the reference returned
    // stays valid.
    static const std::vector<std::string> targets{"UIActivityTypeAirDrop",
                                                  "UIActivityTypeAddToReadingList",
                                                  "UIActivityTypeAssignToContact",
                                                  "UIActivityTypeCopyToPasteboard",
                                                  "UIActivityTypeMail",
                                                  "UIActivityTypeMessage",
                                                  "UIActivityTypeOpenInIBooks",
                                                  "UIActivityTypePostToTencentWeibo",
                                                  "UIActivityTypePostToVimeo",
                                                  "UIActivityTypePostToWeibo",
                                                  "UIActivityTypePrint"};
    return targets;
}

// Localizes both texts itself, so callers can pass the plain English wording. A null or off-screen
// presenter is accepted, because `AlertHelper::showAlert` then falls back to the key window's root
// screen.
void showOKAlert(const std::shared_ptr<kit::ViewController>& presenter, const std::string& title,
                 const std::string& message = "") {
    AlertHelper::showAlert(presenter, kit::localized(title), kit::localized(message), kit::AlertStyle::alert,
                           {AlertButtonType::OK}, nullptr);
}

void presentShareSheet(const fs::path& file, const std::string& subject) {
    auto sheet = kit::Services::current().shareSheet;
    if (!sheet) {
        kit::log("No share sheet is available");
        return;
    }
    sheet->share({kit::ShareItem{kit::ShareItem::Kind::file, file.string()}},
                 kit::ShareOptions{subject, excludedShareTargets()});
}

// A status that has not been determined counts as a refusal here: the callers open the settings
// page for it and show no permission prompt themselves.
bool mayWriteToLibrary(kit::PhotoAuthorizationStatus status) {
    return status != kit::PhotoAuthorizationStatus::notDetermined &&
           status != kit::PhotoAuthorizationStatus::denied;
}

void openSettingsPage() {
    if (auto opener = kit::Services::current().urlOpener) opener->open(kit::URLOpener::settingsURL);
}

// Runs `then` on the main queue with the video's stored file once it is on the device: at once
// when it is, else after downloading it. `then` gets none and the reason when the video cannot be
// fetched, or when the download has not finished within `videoDownloadTimeout`. The person is told
// that the download runs (`notice`), since it may take a while.
void withStoredVideo(const VideoPack& video, const std::shared_ptr<kit::ViewController>& presenter,
                     const std::string& notice,
                     std::function<void(std::optional<fs::path>, std::string)> then) {
    FileManagerHelper files;
    // A stored file is answered synchronously, before this function returns, so `then` must not
    // rely on the caller having finished its own work.
    if (auto stored = files.localFileURL(video.videoId, MediaKind::video)) {
        then(stored, "");
        return;
    }
    // Only a finished video with a usable address can be downloaded. This is checked before the
    // notice, so nobody is told of a download that never starts.
    if (video.status != VideoStatus::finished || !VideoGenerator::parsesAsURL(video.videoUrl)) {
        then(std::nullopt, "The video is not ready yet.");
        return;
    }
    showOKAlert(presenter, "Downloading video", notice);
    // Whichever comes first, the download or the time-out, answers; the other finds it answered.
    struct Wait {
        // Doubles as the "not answered yet" flag: it is empty once an answer has been given.
        std::function<void(std::optional<fs::path>, std::string)> then;
        kit::Subscription timeout;
        void answer(std::optional<fs::path> file, std::string why) {
            // The member is emptied before the call, so a second answer does nothing, even one
            // arriving while the first is still running. If the time-out answers at 120 seconds
            // and the download ends at 130, the late result is dropped here.
            if (then) std::exchange(then, nullptr)(std::move(file), std::move(why));
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    // The wait owns the timer's subscription, so a strong pointer in the timer's closure would
    // form a cycle. The download's completion holds the strong reference that keeps the wait
    // alive.
    std::weak_ptr<Wait> weakWait = wait;
    wait->timeout = kit::afterDelay(videoDownloadTimeout, [weakWait] {
        if (auto pending = weakWait.lock())
            pending->answer(std::nullopt,
                            kit::localized("The download did not finish in time. Please try again."));
    });
    // Copied because the completion can run after the caller's `video` is gone.
    const std::string videoId = video.videoId;
    // The store is asked again whatever the outcome: a file another download stored counts too.
    files.downloadFile(video.videoUrl, videoId, MediaKind::video,
                       [videoId, wait](bool, const std::optional<std::string>& error) {
                           // `Wait` has no lock, so the download's result is moved to the main
                           // queue before it touches the wait.
                           kit::MainQueue::main().async([videoId, wait, error] {
                               auto file = FileManagerHelper().localFileURL(videoId, MediaKind::video);
                               std::string why;
                               // The reason stays empty when a file was found. Otherwise the
                               // download's own error is appended after a space, so the error
                               // "timed out" gives "The video could not be downloaded. timed out".
                               if (!file)
                                   why = kit::localized("The video could not be downloaded.") +
                                         (error ? " " + *error : std::string());
                               wait->timeout.cancel();
                               wait->answer(file, why);
                           });
                       });
}

} // namespace

void sharePhoto(const MyPhotoPrompt& photo, const std::shared_ptr<kit::ViewController>& presenter) {
    FileManagerHelper files;
    auto stored = files.localFileURL(photo.photoId, MediaKind::photo);
    if (!stored) {
        showOKAlert(presenter, "Error Please Try Again!");
        // Fetched again so that the next tap finds it.
        kit::MainQueue::main().async([url = photo.promptPhotoUrl, photoId = photo.photoId] {
            FileManagerHelper().downloadFile(url, photoId, MediaKind::photo, {});
        });
        return;
    }
    presentShareSheet(*stored, "Image");
}

void shareVideo(const VideoPack& video, const std::shared_ptr<kit::ViewController>& presenter) {
    std::weak_ptr<kit::ViewController> weak = presenter;
    // The continuation keeps a weak pointer plus a flag, because an expired pointer alone cannot
    // be told from a presenter that was null from the start. With a null presenter the flag is
    // false, so the share still goes ahead; with a screen that has since closed, it is dropped.
    withStoredVideo(
        video, presenter, "The video is being downloaded. It will be shared as soon as it is on your device.",
        [weak, hadPresenter = presenter != nullptr](std::optional<fs::path> file, std::string why) {
            auto screen = weak.lock();
            // The person has left the screen the share was asked from: nothing pops up.
            if (hadPresenter && !screen) return;
            if (!file) {
                kit::log("Error when sharing a video: " + why);
                showOKAlert(screen, "Error Please Try Again!", why);
                return;
            }
            presentShareSheet(*file, "Video");
        });
}

void savePhotoToLibrary(kit::PhotoAuthorizationStatus status, const MyPhotoPrompt& photo,
                        SaveCompletion completion) {
    // Captures `completion` by reference, which holds only because each use happens before this
    // function returns. The library callback further down outlives the call and so takes its own
    // copy.
    auto finish = [&completion](bool saved, std::optional<std::string> error) {
        if (completion) completion(saved, std::move(error));
    };
    if (!mayWriteToLibrary(status)) {
        openSettingsPage();
        finish(false, std::nullopt);
        return;
    }
    // The id becomes a path component below, so this test must come before the join: appending an
    // absolute path such as "/tmp" with `/` would replace the documents folder altogether.
    if (!FileManagerHelper::isSafeIdentifier(photo.photoId)) {
        finish(false, "Refusing a picture whose id is not a plain name: " + photo.photoId);
        return;
    }
    // With an error code passed in, `is_directory` reports a failed lookup through it and does not
    // throw. The code can also be clear when the answer is no, hence the fallback text.
    std::error_code error;
    const fs::path folder = FileManagerHelper::documentsFolder() / photo.photoId;
    if (!fs::is_directory(folder, error)) {
        std::string reason = error ? error.message() : "The folder “" + photo.photoId + "” doesn’t exist.";
        kit::log("Error when saving image to lib: " + reason);
        finish(false, reason);
        return;
    }
    auto file = MyArtsPhotoTableViewCell::storedPicture(photo.photoId);
    auto library = kit::PhotoLibrary::shared();
    if (!file || !library) {
        // A present file means the library was the missing part. When both are missing, the
        // picture is named as the reason.
        finish(false, file ? "No photo library is available" : "The picture is not on this device");
        return;
    }
    // The library's text is passed on only for a failure; a successful save reports no error.
    library->saveImageFile(file->string(), [completion](bool saved, const std::string& why) {
        if (completion) completion(saved, saved ? std::nullopt : std::optional<std::string>(why));
    });
}

void saveVideoToLibrary(kit::PhotoAuthorizationStatus status, const VideoPack& video,
                        SaveCompletion completion) {
    if (!mayWriteToLibrary(status)) {
        openSettingsPage();
        return;
    }
    // No presenter is given, so the download notice appears on the key window's root screen, and
    // the save goes ahead even if the person moves to another screen meanwhile.
    withStoredVideo(video, nullptr,
                    "The video is being downloaded. It will be saved as soon as it is on your device.",
                    [completion](std::optional<fs::path> file, std::string why) {
                        auto library = kit::PhotoLibrary::shared();
                        if (!file || !library) {
                            // `why` is filled only when there is no file, so a missing library
                            // needs its own text.
                            if (completion) completion(false, file ? "No photo library is available" : why);
                            return;
                        }
                        library->saveVideo(file->string(), [completion](bool saved, const std::string& why) {
                            if (completion)
                                completion(saved, saved ? std::nullopt : std::optional<std::string>(why));
                        });
                    });
}

} // namespace lumo
