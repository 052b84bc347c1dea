/*
 * Turns reachability notifications into calls to the delegate. The constructor subscribes and then
 * starts the monitor; the destructor undoes both. Losing the network is not reported.
 */
#include "Lumo/app/ReachabilityHandler.h"

#include "Kit/Services/Services.h"

namespace lumo {

ReachabilityHandler::ReachabilityHandler() {
    auto& make = kit::Services::current().makeReachabilityMonitor;
    if (make) reachability = make();
    // Subscribed before the monitor starts, so a change posted during the start is heard. The
    // lambda holds a bare `this`, which is why the destructor must remove the observer.
    observer_ = kit::NotificationCenter::defaultCenter().addObserver(
        kit::ReachabilityMonitor::reachabilityChangedNotification,
        [this](const kit::Notification& notification) {
            checkForReachabilityWithNotification(notification);
        });
    // A monitor that cannot start leaves the watcher silent.
    if (reachability) (void)reachability->startNotifier();
}

ReachabilityHandler::~ReachabilityHandler() {
    kit::NotificationCenter::defaultCenter().removeObserver(observer_);
    if (reachability) reachability->stopNotifier();
}

void ReachabilityHandler::checkForReachabilityWithNotification(const kit::Notification& notification) {
    // The pointer form of any_cast gives null instead of throwing when the notification carries
    // some other object.
    auto monitor = std::any_cast<std::shared_ptr<kit::ReachabilityMonitor>>(&notification.object);
    if (!monitor || !*monitor) return;
    switch ((*monitor)->connection()) {
    case kit::Connection::wifi:
        break;
    case kit::Connection::cellular:
        // A cellular connection counts as reachable only if the monitor allows it.
        if (!(*monitor)->allowsCellularConnection()) return;
        break;
    case kit::Connection::unavailable:
        return;
    }
    if (auto target = delegate.lock()) target->networkBecameReachable();
}

} // namespace lumo
