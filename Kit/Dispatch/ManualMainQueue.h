#pragma once

#include "Kit/Dispatch/MainQueue.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kit {

// A main queue on a virtual clock for tests: nothing runs until the test drains it,
// and time moves only when the test advances it. Tasks posted from other threads are
// accepted and run on the next drain.
class ManualMainQueue : public MainQueue {
  public:
    ManualMainQueue();

    void async(Task task) override;
    void asyncAfter(double seconds, Task task) override;
    [[nodiscard]] double now() const override;
    [[nodiscard]] bool isCurrent() const override;

    // Runs every task that is due now, including those that they queue, until none is left.
    // Answers how many ran.
    int runUntilIdle();
    // Moves the clock forward by `seconds`, running each task at its due time in order.
    int advance(double seconds);
    // Tasks still waiting (due or not).
    [[nodiscard]] std::size_t pending() const;

    // Installs a fresh virtual-clock queue as the process main queue and answers it.
    static std::shared_ptr<ManualMainQueue> install();

  private:
    bool runNextDue(double until);

    mutable std::mutex mutex_;
    std::map<std::pair<double, std::uint64_t>, Task> tasks_;
    std::uint64_t sequence_ = 0;
    double now_ = 0;
    std::thread::id owner_;
};

} // namespace kit
