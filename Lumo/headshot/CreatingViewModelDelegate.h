#pragma once

#include <string>

namespace lumo {

// What the progress screen's view model asks the screen to show.
class CreatingViewModelDelegate {
  public:
    virtual ~CreatingViewModelDelegate() = default;
    // Notifications are on: confirm it to the user.
    virtual void showNotificationConfirmation(const std::string& title, const std::string& message) = 0;
};

} // namespace lumo
