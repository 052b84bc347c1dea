#pragma once

#include "Cloud/ListenerRegistration.h"
#include "Cloud/QuerySnapshot.h"
#include "Cloud/Result.h"

#include <optional>
#include <set>
#include <string>

namespace lumo {

// The messages the backend sends the user when a creation is ready ("Your photos are ready", "Your
// video is ready"), shown through the desktop notification port. The backend keeps each message in
// the user's inbox ("userMessages/{uid}/messages") until the app has shown it, so a message that
// arrived while the app was closed is shown at the next start. Each message is shown once: the app
// removes it from the inbox as it shows it. Main queue only; one per process.
class ReadyNotifications {
  public:
    static ReadyNotifications& shared();

    // Posted on the main queue when a message arrives that this run has not shown yet: something
    // the user made is ready, and lists that show it may fetch again.
    static constexpr const char* didReceiveMessage = "ReadyNotificationsDidReceiveMessage";

    [[nodiscard]] static std::string inbox(const std::string& uid) {
        return "userMessages/" + uid + "/messages";
    }

    // Subscribes to the signed-in user's inbox (again after a new sign-in); nothing without a user.
    void start();
    void stop();
    [[nodiscard]] bool isListening() const { return registration_.isActive(); }

  private:
    ReadyNotifications() = default;
    void received(const cloud::Result<cloud::QuerySnapshot>& result);

    cloud::ListenerRegistration registration_;
    std::string uid_;
    // Shown in this run; the removal from the inbox may still be on its way.
    std::set<std::string> shown_;
};

} // namespace lumo
