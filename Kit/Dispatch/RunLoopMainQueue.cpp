/*
 * Drains timed tasks on the thread that calls run() or runUntil(), while other threads may add to
 * them. Tasks sit in a map sorted by due time, and runOne() sleeps on the condition variable until
 * the first is due. The mutex guards the map, the stop flag and the owner, and is released
 * whenever a caller's function runs.
 */
#include "Kit/Dispatch/RunLoopMainQueue.h"

namespace kit {

using Clock = std::chrono::steady_clock;

void RunLoopMainQueue::async(Task task) {
    asyncAfter(0, std::move(task));
}

void RunLoopMainQueue::asyncAfter(double seconds, Task task) {
    auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
    {
        std::lock_guard lock(mutex_);
        tasks_.emplace(std::make_pair(due, sequence_++), std::move(task));
    }
    // The new task may be due before the one the loop is sleeping for, so the loop must work out
    // its wait again.
    wake_.notify_all();
}

double RunLoopMainQueue::now() const {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

bool RunLoopMainQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    // The owner is the thread that last entered run() or runUntil(); before that the answer is
    // false for every thread.
    return owner_ == std::this_thread::get_id();
}

bool RunLoopMainQueue::runOne(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
    while (true) {
        // Checked before the tasks, so those still queued at a stop stay in the map, even if due.
        if (stopped_) return false;
        auto now = Clock::now();
        if (!tasks_.empty() && tasks_.begin()->first.first <= now) break;
        if (now >= deadline) return false;
        auto until = deadline;
        if (!tasks_.empty() && tasks_.begin()->first.first < until) until = tasks_.begin()->first.first;
        // Waking proves nothing by itself, so the loop checks the flag, the tasks and the deadline
        // afresh.
        wake_.wait_until(lock, until);
    }
    auto node = tasks_.extract(tasks_.begin());
    // The task may call async(), stop() or isCurrent(), which take this same mutex and would
    // deadlock if it were held.
    lock.unlock();
    node.mapped()();
    lock.lock();
    return true;
}

void RunLoopMainQueue::run() {
    std::unique_lock lock(mutex_);
    owner_ = std::this_thread::get_id();
    stopped_ = false;
    while (runOne(lock, Clock::time_point::max())) {
    }
}

void RunLoopMainQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

bool RunLoopMainQueue::runUntil(const std::function<bool()>& done, double seconds) {
    auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock lock(mutex_);
    owner_ = std::this_thread::get_id();
    stopped_ = false;
    while (true) {
        // `done` is the caller's code and may use the queue, so it too runs unlocked.
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) return true;
        // Wake at least every 10 ms so a condition changed by another thread is seen.
        auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(10));
        // An idle slice alone does not end the wait; the deadline must have passed as well. The
        // last done() call catches a condition met during the final slice.
        if (!runOne(lock, slice) && Clock::now() >= deadline) {
            lock.unlock();
            bool result = done();
            lock.lock();
            return result;
        }
    }
}

} // namespace kit
