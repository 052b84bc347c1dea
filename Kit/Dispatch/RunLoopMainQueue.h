#pragma once

#include "Kit/Dispatch/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kit {

// A main queue on the real clock, drained by whichever thread calls run()/runFor().
// Used by headless programs and by integration tests that talk to a real server.
class RunLoopMainQueue : public MainQueue {
  public:
    void async(Task task) override;
    void asyncAfter(double seconds, Task task) override;
    [[nodiscard]] double now() const override;
    [[nodiscard]] bool isCurrent() const override;

    // Drains tasks until stop() is called.
    void run();
    void stop();
    // Drains tasks for at most `seconds`, returning early once `done` holds. Answers `done()`.
    bool runUntil(const std::function<bool()>& done, double seconds);

  private:
    bool runOne(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Ordered by due time, then by insertion so equal times keep their order.
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, Task> tasks_;
    std::uint64_t sequence_ = 0;
    bool stopped_ = false;
    std::thread::id owner_{};
};

} // namespace kit
