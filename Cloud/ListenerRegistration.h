#pragma once

#include <functional>
#include <memory>

namespace cloud {

// The handle of a snapshot listener. remove() stops it: no callback runs after remove() returns
// on the main queue. Copies share the listener; dropping a handle does not stop it.
class ListenerRegistration {
  public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::function<void()> remover);

    void remove();
    // False for an empty handle and after remove().
    [[nodiscard]] bool isActive() const;

  private:
    struct State {
        std::function<void()> remover;
        bool removed = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace cloud
