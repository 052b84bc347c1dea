#pragma once

#include <functional>
#include <memory>

namespace kit {

using Task = std::function<void()>;

// The one queue that carries all application state. Everything that touches screens,
// engines or stores runs here; other threads hand their results over with async().
class MainQueue {
  public:
    virtual ~MainQueue() = default;

    // Runs the task on the main queue after everything already queued. Safe from any thread.
    virtual void async(Task task) = 0;
    // Runs the task on the main queue once `seconds` have passed on the queue's clock.
    virtual void asyncAfter(double seconds, Task task) = 0;
    // Seconds on the queue's clock (monotonic; virtual in tests).
    [[nodiscard]] virtual double now() const = 0;
    // True when called from the thread that drains this queue.
    [[nodiscard]] virtual bool isCurrent() const = 0;

    // The process-wide main queue. Programs and tests install theirs before anything uses it.
    static MainQueue& main();
    static std::shared_ptr<MainQueue> mainShared();
    static void setMain(std::shared_ptr<MainQueue> queue);
};

// Runs the task at once when already on the main queue, else hands it over.
void onMain(Task task);

} // namespace kit
