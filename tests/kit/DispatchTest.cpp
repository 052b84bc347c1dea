/*
 * Checks when delayed, repeating and background work runs. The delay and timer tests install a
 * manual queue whose clock moves through advance, so minutes of timer time pass without waiting.
 * The timers find that queue without being given it, so install has to come first. The worker test
 * uses real threads and a run-loop queue instead.
 */
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Dispatch/WorkQueue.h"

#include <gtest/gtest.h>

using namespace kit;

TEST(ManualMainQueue, DelayedTaskRunsOnlyOnceItsTimeHasCome) {
    auto queue = ManualMainQueue::install();
    std::vector<std::string> order;
    queue->asyncAfter(3.0, [&] { order.push_back("route"); });
    queue->async([&] { order.push_back("now"); });
    queue->runUntilIdle();
    EXPECT_EQ(order, std::vector<std::string>{"now"});
    queue->advance(2.99);
    EXPECT_EQ(order.size(), 1u);
    // 2.99 + 0.02 = 3.01, just past the due time of 3.0, so rounding in the sum cannot decide the
    // result.
    queue->advance(0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "route"}));
}

TEST(ManualMainQueue, TasksQueuedByTasksRunInOrderAtTheirDueTime) {
    auto queue = ManualMainQueue::install();
    std::vector<double> times;
    queue->asyncAfter(1.0, [&] {
        times.push_back(queue->now());
        queue->asyncAfter(1.0, [&] { times.push_back(queue->now()); });
    });
    // One advance covers both tasks: the inner one is queued at 1.0 and so falls due at 2.0. While
    // a task runs, now() reads its due time; 5.0 shows once the advance has ended.
    queue->advance(5.0);
    EXPECT_EQ(times, (std::vector<double>{1.0, 2.0}));
    EXPECT_DOUBLE_EQ(queue->now(), 5.0);
}

TEST(Timer, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    auto queue = ManualMainQueue::install();
    int fired = 0;
    auto timer = Timer::scheduled(60, true, [&](Timer& t) {
        if (++fired == 3) t.invalidate();
    });
    queue->advance(59.9);
    EXPECT_EQ(fired, 0);
    queue->advance(0.2);
    EXPECT_EQ(fired, 1);
    queue->advance(600);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(queue->pending(), 0u);
}

TEST(Timer, InvalidatedOneShotNeverFires) {
    auto queue = ManualMainQueue::install();
    bool fired = false;
    auto timer = Timer::scheduled(1, false, [&](Timer&) { fired = true; });
    timer->invalidate();
    queue->advance(2);
    EXPECT_FALSE(fired);
}

TEST(WorkQueue, ResultComesBackOnTheMainQueue) {
    auto queue = std::make_shared<RunLoopMainQueue>();
    MainQueue::setMain(queue);
    WorkQueue work(2);
    std::thread::id workerThread, doneThread;
    int result = 0;
    work.async(
        [&] {
            workerThread = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            doneThread = std::this_thread::get_id();
            result = value;
        });
    // The result callback runs on this thread because runUntil drains the queue here, giving up
    // after 5 seconds.
    EXPECT_TRUE(queue->runUntil([&] { return result == 42; }, 5));
    EXPECT_EQ(doneThread, std::this_thread::get_id());
    EXPECT_NE(workerThread, std::this_thread::get_id());
    MainQueue::setMain(nullptr);
}
