#pragma once

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Subscription.h"

#include <memory>

namespace kit {

// A one-shot or repeating timer on the main queue. It fires until invalidated;
// dropping the last reference does not stop it, as with the platform's run-loop timers,
// so owners invalidate it when they go away (or hold it through `start`'s handle).
class Timer : public std::enable_shared_from_this<Timer> {
  public:
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> fire);
    // A scheduled timer that is invalidated when the returned handle goes.
    [[nodiscard]] static Subscription start(double interval, bool repeats, std::function<void()> fire);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    [[nodiscard]] bool isValid() const { return valid_; }
    [[nodiscard]] double interval() const { return interval_; }

    // Timers that will still fire (tests check that screens leave none behind).
    [[nodiscard]] static std::size_t activeCount();

  private:
    Timer(double interval, bool repeats, std::function<void(Timer&)> fire);
    void schedule();

    double interval_;
    bool repeats_;
    bool valid_ = true;
    std::function<void(Timer&)> fire_;
};

// Runs `task` on the main queue after `seconds` unless the handle has gone or been cancelled.
[[nodiscard]] Subscription afterDelay(double seconds, Task task);
// Delayed calls made by `afterDelay` that have neither run nor been cancelled.
[[nodiscard]] std::size_t pendingDelayedCalls();

} // namespace kit
