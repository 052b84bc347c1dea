/*
 * Decides what follows when a user asks to be notified, based on the current permission.
 * Undetermined permission triggers the system request, denied permission leads to the settings
 * page, and granted permission confirms straight away. Confirmations and the settings page are
 * handled on the main queue, while the sendNotification post goes out directly from the calling
 * thread.
 */
#include "Lumo/backend/NotificationSettingsHandler.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Services/Services.h"
#include "Lumo/support/AlertHelper.h"

namespace lumo {

std::string NotificationSettingsHandler::confirmationMessage(Screen screen) {
    // Every screen other than training gets the video wording.
    return screen == Screen::training ? "Notification set. We will notify you when the photo is ready."
                                      : "Notification set. We will notify you when the video is ready.";
}

void NotificationSettingsHandler::handleNotificationSettings(kit::NotificationAuthorizationStatus status,
                                                             Screen screen,
                                                             ShowConfirmation showConfirmation) {
    // Captures by value because it may run after this function has returned, once the user answers
    // the request. An empty showConfirmation is tolerated and shows nothing.
    auto confirm = [screen, showConfirmation] {
        kit::onMain([screen, showConfirmation] {
            if (showConfirmation) showConfirmation(confirmationTitle, confirmationMessage(screen));
        });
    };
    auto& services = kit::Services::current();
    switch (status) {
    case kit::NotificationAuthorizationStatus::notDetermined:
        if (services.notifications) {
            services.notifications->requestAuthorization([confirm](bool granted) {
                // A refusal shows no message.
                if (granted) confirm();
            });
        }
        // Registration goes ahead whatever the answer; the system asks the user only once.
        kit::NotificationCenter::defaultCenter().post(sendNotification);
        kit::log("Notification permission haven't been asked yet");
        break;
    case kit::NotificationAuthorizationStatus::denied:
        kit::onMain([] {
            // Looked up again inside the block, as it runs later and should use the services
            // current at that time.
            auto opener = kit::Services::current().urlOpener;
            // Without an opener, or if the settings address cannot be opened, the tap ends
            // silently.
            if (!opener || !opener->canOpen(kit::URLOpener::settingsURL)) return;
            opener->open(kit::URLOpener::settingsURL, [](bool opened) {
                kit::log(std::string("Settings opened: ") + (opened ? "true" : "false"));
            });
        });
        break;
    case kit::NotificationAuthorizationStatus::authorized:
        confirm();
        // The training screen also posts sendNotification here; other screens only get the
        // confirmation.
        if (screen == Screen::training) kit::NotificationCenter::defaultCenter().post(sendNotification);
        break;
    default:
        kit::log("Unknow Status");
        break;
    }
}

void NotificationSettingsHandler::presentConfirmation(const std::shared_ptr<kit::ViewController>& presenter,
                                                      const std::string& title, const std::string& message) {
    // A single OK button with an empty handler: the alert only informs.
    AlertHelper::showAlert(presenter, title, message, kit::AlertStyle::alert, {AlertButtonType::OK},
                           [](AlertButtonType) {});
}

} // namespace lumo
