#pragma once

#include "Kit/Services/NotificationAuthorization.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class ViewController;
}

namespace lumo {

// The "Notify Me" permission step shared by the training screen and the wait screen: asks for
// permission, opens the settings page when it was denied, confirms when it is granted, and asks
// the app to register for pushes ("SendNotification").
class NotificationSettingsHandler {
  public:
    // Posted (no object) to ask the app delegate to register for remote notifications.
    static constexpr const char* sendNotification = "SendNotification";

    // Which screen asks: each confirms with its own message.
    enum class Screen { training, videoWait };

    static constexpr const char* confirmationTitle = "Success";
    [[nodiscard]] static std::string confirmationMessage(Screen screen);

    // Receives the confirmation's title and message; the screen shows it.
    using ShowConfirmation = std::function<void(const std::string& title, const std::string& message)>;

    // The step for one settings answer. `showConfirmation` runs on the main queue.
    static void handleNotificationSettings(kit::NotificationAuthorizationStatus status, Screen screen,
                                           ShowConfirmation showConfirmation);

    // The confirmation as screens show it: one "OK" button that does nothing.
    static void presentConfirmation(const std::shared_ptr<kit::ViewController>& presenter,
                                    const std::string& title, const std::string& message);
};

} // namespace lumo
