/*
 * Passes two outcomes on to the wait screen: the end of the video request and the confirmation of
 * the permission step. Both callbacks hold the model weakly and then look up the weak delegate, so
 * an answer that outlives either one is dropped.
 */
#include "Lumo/creations/GeneratingViewModel.h"

#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/video/VideoGenerator.h"

namespace lumo {

void GeneratingViewModel::generateVideo() {
    std::weak_ptr<GeneratingViewModel> weak = weak_from_this();
    VideoGenerator::shared().generateVideo([weak](bool failed) {
        auto self = weak.lock();
        if (!self) return;
        if (auto screen = self->delegate.lock()) screen->videoRequestFinished(failed);
    });
}

void GeneratingViewModel::handleNotificationSettings(kit::NotificationAuthorizationStatus status) {
    std::weak_ptr<GeneratingViewModel> weak = weak_from_this();
    // videoWait selects the confirmation message meant for this screen.
    NotificationSettingsHandler::handleNotificationSettings(
        status, NotificationSettingsHandler::Screen::videoWait,
        [weak](const std::string& title, const std::string& message) {
            auto self = weak.lock();
            if (!self) return;
            if (auto screen = self->delegate.lock()) screen->showNotificationConfirmation(title, message);
        });
}

} // namespace lumo
