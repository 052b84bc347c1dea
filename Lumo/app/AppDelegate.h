#pragma once

#include "Cloud/Error.h"
#include "Cloud/MessagingDelegate.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Lumo/app/SceneDelegate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cloud {
class Client;
}

namespace lumo {

// The process entry: configures the services once, keeps the push token in the backend and
// registers for pushes whenever "SendNotification" is posted. Lives for the whole process.
class AppDelegate : public cloud::MessagingDelegate, public std::enable_shared_from_this<AppDelegate> {
  public:
    using LaunchOptions = std::map<std::string, std::string>;

    struct SceneConfiguration {
        std::string name;
        std::string sessionRole;
    };

    // Starts the app: `client` becomes the process's backend client, every screen is registered,
    // the launch steps run, and `window` (made key) shows the launch screen inside a navigation
    // stack. Call once, on the main queue, after the main queue and the services are installed.
    static std::shared_ptr<AppDelegate> start(std::shared_ptr<cloud::Client> client,
                                              std::shared_ptr<kit::Window> window,
                                              LaunchOptions options = {});
    // The running app's delegate; none before start().
    [[nodiscard]] static std::shared_ptr<AppDelegate> shared();

    ~AppDelegate() override;

    SceneDelegate sceneDelegate;

    // The launch steps, in order. Answers true.
    bool applicationDidFinishLaunchingWithOptions(const LaunchOptions& options);
    [[nodiscard]] SceneConfiguration
    applicationConfigurationForConnectingSceneSession(const std::string& sessionRole) const {
        return {"Default Configuration", sessionRole};
    }
    void applicationDidDiscardSceneSessions() {}
    void
    applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& deviceToken);
    void messagingDidReceiveRegistrationToken(const std::optional<std::string>& token) override;
    void onConversionDataFail(const std::string& error);

    // Fetches and activates the remote configuration (see RemoteConfig).
    static void fetchRemoteConfig(std::function<void(std::optional<cloud::Error>)> completion);

  private:
    // Stores the current push token and subscribes to the user's ready messages.
    void userIsSignedIn();

    kit::NotificationCenter::Token sendNotificationObserver_ = 0;
    kit::NotificationCenter::Token signInObserver_ = 0;
    kit::NotificationCenter::Token readyMessageObserver_ = 0;
};

} // namespace lumo
