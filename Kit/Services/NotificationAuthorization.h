#pragma once

#include <functional>
#include <string>

namespace kit {

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional };

// The user's permission for notifications, and local delivery of a received message.
// Answers may arrive on any thread.
class NotificationAuthorization {
  public:
    virtual ~NotificationAuthorization() = default;
    virtual void getStatus(std::function<void(NotificationAuthorizationStatus)> answer) = 0;
    // Asks for alert, badge and sound; the answer tells whether it was granted.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    virtual void registerForRemoteNotifications() = 0;
    virtual void show(const std::string& title, const std::string& body) = 0;
};

} // namespace kit
