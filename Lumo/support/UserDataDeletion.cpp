#include "Lumo/support/UserDataDeletion.h"

#include "Kit/Foundation/NotificationCenter.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/backend/UserDataEraser.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

namespace {

void forgetTheUserInMemory() {
    auto& checker = PhotoChecker::shared();
    checker.clearSelection();
    checker.resultedModelId.clear();
    checker.resultedPackId.clear();
    checker.packSelectedModelId.reset();
    checker.packSelectedGender.reset();

    // What the person typed or chose is theirs too: the next first run starts from blank fields.
    auto& pictures = PhotoGenerator::shared();
    pictures.updatePrompt("");
    pictures.currentSelectedStyle.reset();
    pictures.selectedRatio = RatioMeasure::first;
    pictures.oldUniqueId.reset();

    auto& videos = VideoGenerator::shared();
    videos.setCurrentUserPrompt("");
    videos.userGeneratedVideos.clear();
    kit::NotificationCenter::defaultCenter().post(VideoGenerator::videosDidChangeNotification);
}

} // namespace

void UserDataDeletion::deleteMyData(std::function<void(std::optional<std::string> error)> completion) {
    UserDataEraser::eraseEverything([completion = std::move(completion)](std::optional<cloud::Error> error) {
        if (!error) forgetTheUserInMemory();
        if (!completion) return;
        if (!error) {
            completion(std::nullopt);
        } else if (error->code == "unavailable") {
            completion(unreachableMessage);
        } else {
            // Nothing on the device was touched: the person can try again.
            completion("The server answered: " + error->description() + ". Please try again.");
        }
    });
}

} // namespace lumo
