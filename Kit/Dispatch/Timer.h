#pragma once

#include "Kit/Dispatch/MainQueue.h"

#include <memory>

namespace kit {

// A one-shot or repeating timer on the main queue. It fires until invalidated;
// dropping the last reference does not stop it, as with the platform's run-loop timers,
// so owners invalidate it when they go away.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> fire);

    void invalidate();
    [[nodiscard]] bool isValid() const { return valid_; }
    [[nodiscard]] double interval() const { return interval_; }

private:
    Timer(double interval, bool repeats, std::function<void(Timer&)> fire);
    void schedule();

    double interval_;
    bool repeats_;
    bool valid_ = true;
    std::function<void(Timer&)> fire_;
};

} // namespace kit
