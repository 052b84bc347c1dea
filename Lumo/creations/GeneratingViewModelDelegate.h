#pragma once

#include <string>

namespace lumo {

// The wait screen, as its view model reaches it.
class GeneratingViewModelDelegate {
  public:
    virtual ~GeneratingViewModelDelegate() = default;
    // The video request has ended: accepted (failed false) or not.
    virtual void videoRequestFinished(bool failed) = 0;
    // "Notify Me" was confirmed; the screen shows the alert.
    virtual void showNotificationConfirmation(const std::string& title, const std::string& message) = 0;
};

} // namespace lumo
