// Preferences writes and reads, and main-queue dispatch.
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Foundation/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Measures one operation per loop pass: a preference write, a preference read, a task on a queue
// drained by hand, and a task handed to a queue running on another thread. The preference
// benchmarks first delete a folder named after the process id, so neither sees keys left by the
// other.
std::filesystem::path freshStore() {
    auto dir = std::filesystem::temp_directory_path() / ("lumo-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir / "preferences.sqlite";
}

// Every write is committed before it returns.
void UserDefaultsCommittedWrites(benchmark::State& state) {
    kit::UserDefaults defaults(freshStore());
    std::int64_t i = 0;
    // The value changes with each pass, so no write repeats the one before.
    for (auto _ : state)
        defaults.setInteger(++i, "CounterCount");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UserDefaultsCommittedWrites);

void UserDefaultsReads(benchmark::State& state) {
    kit::UserDefaults defaults(freshStore());
    for (int i = 0; i < 100; ++i)
        defaults.setBool(true, "key" + std::to_string(i));
    // Passes read key1 to key99, then key0, so each lookup hits a stored key.
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.boolForKey("key" + std::to_string(++i % 100)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UserDefaultsReads);

void ManualMainQueueAsync(benchmark::State& state) {
    kit::ManualMainQueue queue;
    int ran = 0;
    for (auto _ : state) {
        queue.async([&] { ++ran; });
        queue.runUntilIdle();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ManualMainQueueAsync);

// A task posted from another thread until it has run on the main queue.
void RunLoopCrossThreadDispatch(benchmark::State& state) {
    kit::RunLoopMainQueue queue;
    std::thread runner([&] { queue.run(); });
    for (auto _ : state) {
        // The task holds a reference to this flag, so the pass may not end before the task has
        // run.
        std::atomic<bool> done{false};
        queue.async([&] { done = true; });
        while (!done.load())
            std::this_thread::yield();
    }
    // Stop comes before join, which waits for run() to return.
    queue.stop();
    runner.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RunLoopCrossThreadDispatch)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
