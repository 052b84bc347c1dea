/*
 * Keeps the process-wide main queue in one mutex-guarded slot, creating a default on first use.
 */
#include "Kit/Dispatch/MainQueue.h"

#include "Kit/Dispatch/RunLoopMainQueue.h"

#include <atomic>
#include <mutex>

namespace kit {

namespace {
std::mutex mainMutex;
std::shared_ptr<MainQueue>& mainSlot() {
    static std::shared_ptr<MainQueue> slot;
    return slot;
}
} // namespace

std::shared_ptr<MainQueue> MainQueue::mainShared() {
    std::lock_guard lock(mainMutex);
    auto& slot = mainSlot();
    // A program that installed nothing gets a run loop it can drive itself.
    if (!slot) slot = std::make_shared<RunLoopMainQueue>();
    return slot;
}

// The reference does not keep the queue alive; hold mainShared() where setMain() may replace it
// meanwhile.
MainQueue& MainQueue::main() {
    return *mainShared();
}

// Installing null empties the slot, so the next mainShared() creates a new RunLoopMainQueue.
void MainQueue::setMain(std::shared_ptr<MainQueue> queue) {
    std::lock_guard lock(mainMutex);
    mainSlot() = std::move(queue);
}

void onMain(Task task) {
    auto& queue = MainQueue::main();
    if (queue.isCurrent()) {
        // Running at once means this task overtakes those already queued.
        task();
    } else {
        queue.async(std::move(task));
    }
}

} // namespace kit
