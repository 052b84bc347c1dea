/*
 * Passes the user's notification permission to the shared settings handler and forwards the
 * confirmation it returns to the screen, held weakly so that a late answer finds nothing to call.
 */
#include "Lumo/headshot/CreatingViewModel.h"

#include "Lumo/backend/NotificationSettingsHandler.h"

namespace lumo {

void CreatingViewModel::handleNotificationSettings(kit::NotificationAuthorizationStatus status) {
    std::weak_ptr<CreatingViewModelDelegate> screen = delegate;
    NotificationSettingsHandler::handleNotificationSettings(
        status, NotificationSettingsHandler::Screen::training,
        [screen](const std::string& title, const std::string& message) {
            if (auto target = screen.lock()) target->showNotificationConfirmation(title, message);
        });
}

} // namespace lumo
