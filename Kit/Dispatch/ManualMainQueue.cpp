/*
 * Keeps tasks in a map keyed by due time and insertion number, and runs them only when drained.
 * runUntilIdle() and advance() both rest on runNextDue(), which takes the earliest task and moves
 * the virtual clock to it. The constructing thread counts as the main one.
 */
#include "Kit/Dispatch/ManualMainQueue.h"

namespace kit {

ManualMainQueue::ManualMainQueue() : owner_(std::this_thread::get_id()) {}

void ManualMainQueue::async(Task task) {
    asyncAfter(0, std::move(task));
}

void ManualMainQueue::asyncAfter(double seconds, Task task) {
    std::lock_guard lock(mutex_);
    double due = now_ + (seconds > 0 ? seconds : 0);
    tasks_.emplace(std::make_pair(due, sequence_++), std::move(task));
}

double ManualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualMainQueue::isCurrent() const {
    return std::this_thread::get_id() == owner_;
}

bool ManualMainQueue::runNextDue(double until) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty() || tasks_.begin()->first.first > until) return false;
        auto node = tasks_.extract(tasks_.begin());
        // The clock never steps back for a task that is already overdue.
        if (node.key().first > now_) now_ = node.key().first;
        task = std::move(node.mapped());
    }
    // Runs after the lock is released, so the task may itself call async() or now().
    task();
    return true;
}

int ManualMainQueue::runUntilIdle() {
    int count = 0;
    while (runNextDue(now()))
        ++count;
    return count;
}

int ManualMainQueue::advance(double seconds) {
    double target = now() + seconds;
    int count = 0;
    // Tasks queued along the way count too: in advance(5) from 0, a task at 2 that asks for 2 more
    // seconds has its follow-up run at 4.
    while (runNextDue(target))
        ++count;
    std::lock_guard lock(mutex_);
    now_ = target;
    return count;
}

std::size_t ManualMainQueue::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::shared_ptr<ManualMainQueue> ManualMainQueue::install() {
    auto queue = std::make_shared<ManualMainQueue>();
    MainQueue::setMain(queue);
    return queue;
}

} // namespace kit
