#include "Lumo/app/AppDelegate.h"

#include "Cloud/Client.h"
#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Lumo/app/AppConfiguration.h"
#include "Lumo/app/RemoteConfig.h"
#include "Lumo/app/ScreenRegistration.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/backend/AppEvents.h"
#include "Lumo/backend/AuthenticationService.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/InstallAttribution.h"
#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/backend/PushTokenStore.h"
#include "Lumo/backend/ReadyNotifications.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Lumo/support/UserDataDeletion.h"
#include "Lumo/video/VideoGenerator.h"

#include <mutex>

namespace lumo {

namespace {
std::mutex delegateMutex;
// Never destroyed: the delegate lives until the process ends, and its observer must not outlive
// the notification centre during static destruction.
std::shared_ptr<AppDelegate>& delegateSlot() {
    static auto* slot = new std::shared_ptr<AppDelegate>();
    return *slot;
}
} // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    std::lock_guard lock(delegateMutex);
    return delegateSlot();
}

std::shared_ptr<AppDelegate> AppDelegate::start(std::shared_ptr<cloud::Client> client,
                                                std::shared_ptr<kit::Window> window, LaunchOptions options) {
    Backend::setClient(std::move(client));
    registerScreens();

    auto app = std::make_shared<AppDelegate>();
    {
        std::lock_guard lock(delegateMutex);
        delegateSlot() = app;
    }
    app->applicationDidFinishLaunchingWithOptions(options);

    app->sceneDelegate.window = window;
    app->sceneDelegate.sceneWillConnectToSession();
    if (window) {
        if (kit::Window::key() != window) kit::Window::setKey(window);
        // The launch screen needs a stack to push the first screen onto.
        auto splash = kit::ScreenRegistry::shared().instantiate("Main", "SplashViewController");
        auto stack = kit::NavigationController::withRoot(splash);
        stack->setNavigationBarHidden(true);
        window->setRootViewController(stack);
    }
    return app;
}

AppDelegate::~AppDelegate() {
    if (sendNotificationObserver_)
        kit::NotificationCenter::defaultCenter().removeObserver(sendNotificationObserver_);
    if (signInObserver_) kit::NotificationCenter::defaultCenter().removeObserver(signInObserver_);
    if (readyMessageObserver_) kit::NotificationCenter::defaultCenter().removeObserver(readyMessageObserver_);
}

void AppDelegate::userIsSignedIn() {
    // A token reported before the first sign-in was dropped (there was no user to store it for).
    if (auto client = Backend::client())
        if (auto token = client->registrationToken()) PushTokenStore::store(token);
    ReadyNotifications::shared().start();
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const LaunchOptions& options) {
    const auto& configuration = AppConfiguration::current();

    // 1. The backend client, shared by the engines that talk to it.
    auto client = Backend::client();
    PhotoChecker::shared().setClient(client);
    PhotoGenerator::shared().setClient(client);
    VideoGenerator::shared().setClient(client);
    if (configuration.videoWebhookURL) VideoGenerator::setWebhookUrl(*configuration.videoWebhookURL);
    // Settings' "Delete my data" goes through the same client.
    MyDataDeletion::setShared(std::make_shared<UserDataDeletion>());

    // 2. Install attribution waits up to a minute for the tracking answer before it reports.
    auto& attribution = InstallAttribution::shared();
    attribution.configure(configuration.attributionDeveloperKey, configuration.storeIdentifier);
    attribution.setDebug(false);
    attribution.waitForTrackingAuthorization(60);
    attribution.start();

    // 3. The stored lists, each loaded on its own turn of the main queue.
    kit::MainQueue::main().async([] { CreationHistory::shared().loadPromptList(); });
    kit::MainQueue::main().async([] { CreationHistory::shared().loadDefaultSelectedModel(); });

    // 4. Push messaging, and registration whenever a screen asks for it.
    if (client) client->setMessagingDelegate(weak_from_this());
    if (!sendNotificationObserver_) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        sendNotificationObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
            NotificationSettingsHandler::sendNotification, [weak](const kit::Notification&) {
                kit::onMain([weak] {
                    auto notifications = kit::Services::current().notifications;
                    if (!notifications) return;
                    // The system asks the user only once; the answer does not matter here.
                    notifications->requestAuthorization([](bool) {});
                    notifications->registerForRemoteNotifications();
                    // The desktop has no device token to wait for: registering is done, and the
                    // messaging token is stored again for the signed-in user.
                    auto self = weak.lock();
                    auto backend = Backend::client();
                    auto token = backend ? backend->registrationToken() : std::nullopt;
                    if (self && token) self->messagingDidReceiveRegistrationToken(token);
                });
            });
    }
    if (!signInObserver_) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        signInObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
            AuthenticationService::didSignIn, [weak](const kit::Notification&) {
                kit::onMain([weak] {
                    if (auto self = weak.lock()) self->userIsSignedIn();
                });
            });
    }
    // A ready message may be about a video: the list learns of it without a pull.
    if (!readyMessageObserver_)
        readyMessageObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
            ReadyNotifications::didReceiveMessage,
            [](const kit::Notification&) { kit::onMain([] { VideoGenerator::shared().fetchVideos(); }); });
    // A user restored from an earlier run is signed in already.
    if (Backend::currentUid()) ReadyNotifications::shared().start();

    // 5. The user's videos (nothing happens before sign-in).
    VideoGenerator::shared().fetchVideos();

    // 6. The social app-events service.
    AppEvents::shared().applicationDidFinishLaunching(options);
    return true;
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    const std::vector<std::uint8_t>& deviceToken) {
    auto client = Backend::client();
    if (!client) return;
    client->setPlatformPushToken(deviceToken);
    // Messaging reports its token again once it has the device's: a token that arrived before
    // sign-in is stored now.
    if (auto token = client->registrationToken()) messagingDidReceiveRegistrationToken(token);
}

void AppDelegate::messagingDidReceiveRegistrationToken(const std::optional<std::string>& token) {
    PushTokenStore::store(token);
}

void AppDelegate::onConversionDataFail(const std::string& error) {
    InstallAttribution::shared().onConversionDataFail(error);
}

void AppDelegate::fetchRemoteConfig(std::function<void(std::optional<cloud::Error>)> completion) {
    RemoteConfig::fetchRemoteConfig(std::move(completion));
}

} // namespace lumo
