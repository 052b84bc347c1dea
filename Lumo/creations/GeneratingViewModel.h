#pragma once

#include "Kit/Services/NotificationAuthorization.h"
#include "Lumo/creations/GeneratingViewModelDelegate.h"

#include <memory>

namespace lumo {

// The wait screen's view model: relays the video request's outcome to the screen and runs the
// "Notify Me" permission step. Main queue.
class GeneratingViewModel : public std::enable_shared_from_this<GeneratingViewModel> {
  public:
    std::weak_ptr<GeneratingViewModelDelegate> delegate;

    // Starts the video request of the shared video generator; its outcome goes to the delegate.
    void generateVideo();
    // The notification settings the screen read for "Notify Me".
    void handleNotificationSettings(kit::NotificationAuthorizationStatus status);
};

} // namespace lumo
