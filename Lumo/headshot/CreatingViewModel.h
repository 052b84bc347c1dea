#pragma once

#include "Kit/Services/NotificationAuthorization.h"
#include "Lumo/headshot/CreatingViewModelDelegate.h"

#include <memory>

namespace lumo {

// The progress screen's "Notify Me When Ready" permission step.
class CreatingViewModel {
  public:
    std::weak_ptr<CreatingViewModelDelegate> delegate;

    // The step for the notification settings the screen read; may be called on any thread.
    void handleNotificationSettings(kit::NotificationAuthorizationStatus status);
};

} // namespace lumo
