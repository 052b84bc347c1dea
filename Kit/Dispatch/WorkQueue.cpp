/*
 * Runs tasks from one mutex-guarded deque on a fixed set of threads. Tasks are taken in the order
 * queued, but with several threads they may finish in another order.
 */
#include "Kit/Dispatch/WorkQueue.h"

namespace kit {

WorkQueue::WorkQueue(unsigned threads) {
    if (threads == 0) threads = 1;
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { loop(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void WorkQueue::async(Task work) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void WorkQueue::loop() {
    while (true) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // The wait ends with an empty deque only when stopping, so queued work is drained
            // before a thread exits.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so the task may queue more work.
        task();
    }
}

WorkQueue& WorkQueue::shared() {
    // hardware_concurrency() may answer 0 when the core count is unknown.
    static WorkQueue queue(std::max(1u, std::thread::hardware_concurrency()));
    return queue;
}

} // namespace kit
