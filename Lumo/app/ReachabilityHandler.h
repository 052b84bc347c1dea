#pragma once

#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Services/Reachability.h"

#include <memory>

namespace lumo {

class ReachabilityHandlerDelegate {
  public:
    virtual ~ReachabilityHandlerDelegate() = default;
    // The network has become reachable (called on every change to a reachable state).
    virtual void networkBecameReachable() = 0;
};

// Watches the network while it lives and tells its delegate each time it becomes reachable.
class ReachabilityHandler {
  public:
    ReachabilityHandler();
    ~ReachabilityHandler();
    ReachabilityHandler(const ReachabilityHandler&) = delete;
    ReachabilityHandler& operator=(const ReachabilityHandler&) = delete;

    std::shared_ptr<kit::ReachabilityMonitor> reachability;
    std::weak_ptr<ReachabilityHandlerDelegate> delegate;

    void checkForReachabilityWithNotification(const kit::Notification& notification);

  private:
    kit::NotificationCenter::Token observer_ = 0;
};

} // namespace lumo
