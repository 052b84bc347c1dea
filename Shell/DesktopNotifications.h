#pragma once

#include "Kit/Services/NotificationAuthorization.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

namespace shell {

// Notifications on a desktop: shown through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus); without a session bus or a notification
// service, written to the log as "Notification: <title> — <body>".
//
// Permission: asking grants it, and the answer is kept in the preferences under
// "NotificationAuthorization" ("authorized"); setting it to "denied" makes every request refused,
// to try the app's refusal paths. Answers come at once, on the calling thread.
class DesktopNotifications : public kit::NotificationAuthorization {
  public:
    // On the user's session bus.
    DesktopNotifications();
    // On another bus (tests run their own).
    explicit DesktopNotifications(QDBusConnection bus);
    ~DesktopNotifications() override;

    void getStatus(std::function<void(kit::NotificationAuthorizationStatus)> answer) override;
    void requestAuthorization(std::function<void(bool granted)> answer) override;
    // Pushes come from the backend to a phone; a desktop has no push service to register with.
    void registerForRemoteNotifications() override {}
    void show(const std::string& title, const std::string& body) override;

    static constexpr const char* authorizationSetting = "NotificationAuthorization";
    static constexpr const char* applicationName = "Lumo";

  private:
    // Both let go when the application quits, while QtDBus still exists; later notifications go to
    // the log.
    std::optional<QDBusConnection> bus_;
    // Parent of the calls still waiting for the service's answer: they go with the notifier.
    std::unique_ptr<QObject> calls_;
};

} // namespace shell
