#include "Kit/Dispatch/Timer.h"

namespace kit {

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> fire)
    : interval_(interval), repeats_(repeats), fire_(std::move(fire)) {}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fire) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(fire)));
    timer->schedule();
    return timer;
}

void Timer::schedule() {
    // The queue keeps the timer alive until it fires or is found invalid.
    MainQueue::main().asyncAfter(interval_, [self = shared_from_this()] {
        if (!self->valid_) return;
        if (!self->repeats_) self->valid_ = false;
        self->fire_(*self);
        if (self->valid_ && self->repeats_) self->schedule();
        if (!self->valid_) self->fire_ = nullptr;
    });
}

void Timer::invalidate() {
    valid_ = false;
}

} // namespace kit
