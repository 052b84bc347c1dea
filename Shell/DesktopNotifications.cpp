/*
 * Sends notices to the desktop's notification service over the session bus and writes them to the
 * log when the bus is missing or the call fails. Permission is a string in the user defaults;
 * show() does not consult it.
 */
#include "Shell/DesktopNotifications.h"

#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Shell/ApplicationId.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace shell {

namespace {

void logInstead(const std::string& title, const std::string& body) {
    kit::log("Notification: " + title + " — " + body);
}

} // namespace

DesktopNotifications::DesktopNotifications() : DesktopNotifications(QDBusConnection::sessionBus()) {}

DesktopNotifications::DesktopNotifications(QDBusConnection bus)
    : bus_(std::move(bus)), calls_(std::make_unique<QObject>()) {
    // From quitting on, both members are empty and show() only logs. calls_ is the connection's
    // context, so the handler goes away if this object is destroyed first.
    if (auto* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, calls_.get(), [this] {
            bus_.reset();
            calls_.release()->deleteLater();
        });
}

DesktopNotifications::~DesktopNotifications() = default;

// A missing or unknown stored value reads as notDetermined. The answer comes before this call
// returns.
void DesktopNotifications::getStatus(std::function<void(kit::NotificationAuthorizationStatus)> answer) {
    const auto stored = kit::UserDefaults::standard().stringForKey(authorizationSetting);
    auto status = kit::NotificationAuthorizationStatus::notDetermined;
    if (stored == "authorized") status = kit::NotificationAuthorizationStatus::authorized;
    if (stored == "denied") status = kit::NotificationAuthorizationStatus::denied;
    if (answer) answer(status);
}

// No prompt is shown: everything but a stored "denied" is granted and saved as "authorized". On a
// first run nothing is stored, so the answer is true and getStatus() reports authorized
// afterwards.
void DesktopNotifications::requestAuthorization(std::function<void(bool granted)> answer) {
    auto& defaults = kit::UserDefaults::standard();
    const bool granted = defaults.stringForKey(authorizationSetting) != "denied";
    if (granted) defaults.setObject(kit::DefaultsValue(std::string("authorized")), authorizationSetting);
    if (answer) answer(granted);
}

void DesktopNotifications::show(const std::string& title, const std::string& body) {
    if (!bus_ || !calls_ || !bus_->isConnected()) {
        logInstead(title, body);
        return;
    }
    QDBusMessage notify =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's
    // default). The icon and the "desktop-entry" hint name the installed desktop entry, so the
    // desktop shows Lumo's icon and groups the notice with the app.
    const QString id = QString::fromLatin1(applicationId);
    notify << QString::fromLatin1(applicationName) << uint(0) << id << QString::fromStdString(title)
           << QString::fromStdString(body) << QStringList() << QVariantMap{{"desktop-entry", id}} << int(-1);
    // Does not block; the service has five seconds to reply. The watcher is a child of calls_, so
    // pending ones are deleted with it, and the handler holds copies of the texts instead of this.
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(notify, 5000), calls_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [title, body](QDBusPendingCallWatcher* call) {
                         // A reply that does not carry a uint also counts as an error, so the
                         // notice still reaches the log.
                         QDBusPendingReply<uint> reply = *call;
                         if (reply.isError()) {
                             kit::log("Notification service: " + reply.error().message().toStdString());
                             logInstead(title, body);
                         }
                         // Each call makes its own watcher; without this they would pile up under
                         // calls_.
                         call->deleteLater();
                     });
}

} // namespace shell
