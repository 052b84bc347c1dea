#include "Lumo/myarts/ShareHelpers.h"

#include "Kit/UI/ViewController.h"

namespace lumo {

void sharePhoto(const MyPhotoPrompt&, const std::shared_ptr<kit::ViewController>&) {}

void shareVideo(const VideoPack&, const std::shared_ptr<kit::ViewController>&) {}

void savePhotoToLibrary(kit::PhotoAuthorizationStatus, const MyPhotoPrompt&,
                        std::function<void(bool, std::optional<std::string>)> completion) {
    if (completion) completion(false, std::string("Not available yet"));
}

void saveVideoToLibrary(kit::PhotoAuthorizationStatus, const VideoPack&,
                        std::function<void(bool, std::optional<std::string>)> completion) {
    if (completion) completion(false, std::string("Not available yet"));
}

} // namespace lumo
