/*
 * Keeps an alert's buttons in the order added and acts out taps on them; a tap by title finds the
 * position and goes through tapAction.
 */
#include "Kit/UI/AlertController.h"

namespace kit {

void AlertController::addAction(AlertAction action) {
    actions_.push_back(std::move(action));
    UIChanges::markStructure();
}

void AlertController::tapAction(std::size_t index) {
    if (index >= actions_.size()) return;
    // A copy, so the handler stays valid if the alert's actions change meanwhile.
    auto action = actions_[index];
    // Keep the alert alive through its own dismissal.
    auto self = shared_from_this();
    // Closing comes first, so the handler runs after dismissal has been requested.
    if (presentingViewController()) dismiss(true);
    if (action.handler) action.handler(action);
}

bool AlertController::tapActionTitled(const std::string& title) {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // With equal titles, the first button added wins.
        if (actions_[i].title == title) {
            tapAction(i);
            return true;
        }
    }
    return false;
}

} // namespace kit
