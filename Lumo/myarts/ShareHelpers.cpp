// Temporary stand-in until the My Arts share and save helpers land: just enough for the result
// screen (share a stored picture, save a stored video).

#include "Lumo/myarts/ShareHelpers.h"

#include "Kit/Services/Services.h"
#include "Lumo/FileManagerHelper.h"

namespace lumo {

namespace {

void shareFile(const std::string& file, const std::string& subject) {
    auto sheet = kit::Services::current().shareSheet;
    if (!sheet) return;
    kit::ShareOptions options;
    options.subject = subject;
    options.excludedActivityTypes = {"UIActivityTypeAirDrop",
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
    sheet->share({{kit::ShareItem::Kind::file, file}}, options);
}

} // namespace

void sharePhoto(const MyPhotoPrompt& photo, const std::shared_ptr<kit::ViewController>&) {
    if (auto file = FileManagerHelper().localFileURL(photo.photoId, MediaKind::photo))
        shareFile(file->string(), "Image");
}

void shareVideo(const VideoPack& pack, const std::shared_ptr<kit::ViewController>&) {
    if (auto file = FileManagerHelper().localFileURL(pack.videoId, MediaKind::video))
        shareFile(file->string(), "Video");
}

void savePhotoToLibrary(kit::PhotoAuthorizationStatus, const MyPhotoPrompt&,
                        std::function<void(bool, std::optional<std::string>)> completion) {
    if (completion) completion(false, std::string("not available yet"));
}

void saveVideoToLibrary(kit::PhotoAuthorizationStatus status, const VideoPack& pack,
                        std::function<void(bool, std::optional<std::string>)> completion) {
    if (status == kit::PhotoAuthorizationStatus::notDetermined ||
        status == kit::PhotoAuthorizationStatus::denied) {
        if (auto opener = kit::Services::current().urlOpener) opener->open(kit::URLOpener::settingsURL);
        return;
    }
    auto file = FileManagerHelper().localFileURL(pack.videoId, MediaKind::video);
    auto library = kit::PhotoLibrary::shared();
    if (!file || !library) return;
    library->saveVideo(file->string(), [completion](bool saved, const std::string& error) {
        if (!completion) return;
        if (saved)
            completion(true, std::nullopt);
        else
            completion(false, error);
    });
}

} // namespace lumo
