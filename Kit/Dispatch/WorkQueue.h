#pragma once

#include "Kit/Dispatch/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

// Background threads for slow work (decoding, detection, file and network I/O).
// Work must not touch application state; it hands its result to the main queue.
class WorkQueue {
  public:
    explicit WorkQueue(unsigned threads = 1);
    ~WorkQueue(); // finishes queued work, then joins
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void async(Task work);

    // Runs `work` in the background and `done` with its result on the main queue.
    template <typename Work, typename Done> void async(Work work, Done done) {
        async([work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<decltype(work())>(work());
            MainQueue::main().async([done = std::move(done), result]() mutable { done(std::move(*result)); });
        });
    }

    // A process-wide queue with one thread per core.
    static WorkQueue& shared();

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace kit
