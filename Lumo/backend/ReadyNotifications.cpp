/*
 * Listens to the user's inbox and turns each new message into a desktop notification, a delete
 * request and a share in one app-wide post. start subscribes, snapshots then go through received,
 * and stop drops the subscription together with the ids already shown. Those ids keep a message
 * from being shown twice while its removal is pending.
 */
#include "Lumo/backend/ReadyNotifications.h"

#include "Cloud/Client.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Services/Services.h"
#include "Lumo/backend/Backend.h"

#include <algorithm>

namespace lumo {

ReadyNotifications& ReadyNotifications::shared() {
    // Allocated once and not deleted, so no static destructor tears the listener down at exit.
    static ReadyNotifications* instance = new ReadyNotifications();
    return *instance;
}

void ReadyNotifications::start() {
    auto client = Backend::client();
    auto uid = Backend::currentUid();
    if (!client || !uid) return;
    // Starting again for the same user keeps the live listener and its shown ids; for another user
    // the old ones go first.
    if (registration_.isActive() && uid_ == *uid) return;
    stop();
    uid_ = *uid;
    registration_ = client->addCollectionListener(
        inbox(uid_), [](cloud::Result<cloud::QuerySnapshot> result) { shared().received(result); });
}

void ReadyNotifications::stop() {
    registration_.remove();
    registration_ = {};
    shown_.clear();
}

void ReadyNotifications::received(const cloud::Result<cloud::QuerySnapshot>& result) {
    if (!result) {
        kit::log("Error when fetching messages: " + result.error().description());
        return;
    }
    auto messages = result.value().documents;
    // Oldest first: "sentAt" is a fixed-width UTC text.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const auto& a, const auto& b) { return a.string("sentAt") < b.string("sentAt"); });
    auto client = Backend::client();
    auto notifications = kit::Services::current().notifications;
    bool arrived = false;
    for (const auto& message : messages) {
        const std::string id = message.id();
        // insert reports false for an id already present, so a snapshot that repeats a message
        // skips it.
        if (!shown_.insert(id).second) continue;
        arrived = true;
        const std::string title = message.string("title"), body = message.string("body");
        // A message without a title shows nothing, yet it is still removed and still counts as
        // arrived.
        if (notifications && !title.empty()) {
            // The desktop needs no permission; only a refusal the person gave keeps it quiet.
            notifications->getStatus(
                [notifications, title, body](kit::NotificationAuthorizationStatus status) {
                    if (status == kit::NotificationAuthorizationStatus::denied) return;
                    notifications->show(title, body);
                });
            kit::log("Notification shown: " + title);
        }
        // Shown once: the inbox forgets it. A removal that fails shows it again at the next start.
        if (client)
            client->deleteDocument(message.path.string(), [id](std::optional<cloud::Error> error) {
                if (error) kit::log("Error when removing a shown message: " + error->description());
            });
    }
    // Posted after the loop, so three new messages in one snapshot cause one post, not three.
    if (arrived) kit::NotificationCenter::defaultCenter().post(didReceiveMessage);
}

} // namespace lumo
