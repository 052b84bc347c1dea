/*
 * Runs a listener's remover at most once: copies share one state, and remove() marks it removed
 * and empties it before calling out, so a nested call returns at once.
 */
#include "Cloud/ListenerRegistration.h"

namespace cloud {

ListenerRegistration::ListenerRegistration(std::function<void()> remover)
    : state_(std::make_shared<State>(State{std::move(remover), false})) {}

void ListenerRegistration::remove() {
    if (!state_ || state_->removed) return;
    state_->removed = true;
    auto remover = std::move(state_->remover);
    state_->remover = nullptr;
    if (remover) remover();
}

bool ListenerRegistration::isActive() const {
    return state_ && !state_->removed;
}

} // namespace cloud
