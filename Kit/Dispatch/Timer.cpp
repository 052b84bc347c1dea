/*
 * Runs callbacks on the main queue after a delay, either through a Timer or as a single delayed
 * call, and keeps a count of each kind. A timer has at most one queued call at a time: a repeating
 * one queues the next after its callback returns. Stopping does not take anything off the queue;
 * it changes state that the queued call checks when it comes due. Handles hold weak references, so
 * keeping one does not keep finished work alive.
 */
#include "Kit/Dispatch/Timer.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<std::size_t> activeTimers{0};
std::atomic<std::size_t> pendingCalls{0};
} // namespace

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> fire)
    : interval_(interval), repeats_(repeats), fire_(std::move(fire)) {
    ++activeTimers;
}

Timer::~Timer() {
    // An invalidated timer was already counted down, so only a still valid one is subtracted here.
    if (valid_) --activeTimers;
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fire) {
    // The object needs an owning shared_ptr before schedule() calls shared_from_this(), and
    // make_shared cannot reach the private constructor.
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(fire)));
    timer->schedule();
    return timer;
}

Subscription Timer::start(double interval, bool repeats, std::function<void()> fire) {
    auto timer = scheduled(interval, repeats, [fire = std::move(fire)](Timer&) { fire(); });
    std::weak_ptr<Timer> weak = timer;
    return Subscription([weak] {
        if (auto alive = weak.lock()) alive->invalidate();
    });
}

void Timer::schedule() {
    // The queue keeps the timer alive until it fires or is found invalid.
    MainQueue::main().asyncAfter(interval_, [self = shared_from_this()] {
        if (!self->valid_) return;
        // A one-shot timer turns invalid before its callback, which therefore sees isValid() false
        // and an already lowered count.
        if (!self->repeats_) self->invalidate();
        self->fire_(*self);
        if (self->valid_ && self->repeats_) self->schedule();
        // Frees the callback's captures. This waits until the callback has returned, since it may
        // invalidate its own timer while fire_ is still executing.
        if (!self->valid_) self->fire_ = nullptr;
    });
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    --activeTimers;
}

std::size_t Timer::activeCount() {
    return activeTimers.load();
}

namespace {
// Shared by the queued call and its handle: whichever comes first ends the call.
struct DelayedCall {
    explicit DelayedCall(Task task) : task(std::move(task)) { ++pendingCalls; }
    ~DelayedCall() { take(); }
    DelayedCall(const DelayedCall&) = delete;
    DelayedCall& operator=(const DelayedCall&) = delete;
    // Hands out the task once and lowers the count with it; a later cancel, run or destruction
    // finds it empty and changes nothing.
    Task take() {
        if (!task) return nullptr;
        --pendingCalls;
        return std::exchange(task, nullptr);
    }
    Task task;
};
} // namespace

Subscription afterDelay(double seconds, Task task) {
    auto call = std::make_shared<DelayedCall>(std::move(task));
    MainQueue::main().asyncAfter(seconds, [call] {
        if (auto run = call->take()) run();
    });
    return Subscription([weak = std::weak_ptr<DelayedCall>(call)] {
        if (auto alive = weak.lock()) alive->take();
    });
}

std::size_t pendingDelayedCalls() {
    return pendingCalls.load();
}

} // namespace kit
