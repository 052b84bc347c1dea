// My Arts' share of the work with 1,000 pictures and 100 videos: the tab opening (screen made,
// list reloaded, the rows of the first screen configured) and a scroll through every row (each
// row configured once and handed back for reuse). The peer is the same with an empty history.
// The app's log goes to standard output, as in the app: run it as
//   myarts_bench --benchmark_out=/dev/stderr --benchmark_out_format=console >/dev/null
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/Window.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/myarts/MyArtsViewController.h"
#include "Lumo/video/VideoGenerator.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace lumo;
namespace fs = std::filesystem;

namespace {

// Sets up a throwaway device with fake services and a filled history, opens the screen on it, and
// times either the opening or a pass through the rows of one list. The device has to come first,
// because the screen works on the shared paths, queue, history and video list that it prepares.
// Cells are requested straight from the table, in the order a display would need them, with this
// constant as the number of rows on show at once.
constexpr int kRowsOnFirstScreen = 3; // 844 points of 426-point rows

// Works on process-wide objects, so two devices must not live at the same time: the second would
// redirect the paths and queue of the first, and either destructor would reset the lists of both.
// The random part of the folder name keeps successive devices apart on disk.
struct Device {
    fs::path root = fs::temp_directory_path() / ("lumo-myarts-bench-" + kit::uuidString());
    std::shared_ptr<kit::ManualMainQueue> queue;
    std::shared_ptr<kit::Window> window = std::make_shared<kit::Window>();

    Device() {
        fs::create_directories(root);
        kit::Paths::setDataDirectory(root);
        kit::UserDefaults::resetStandard();
        queue = kit::ManualMainQueue::install();
        kit::testing::FakeServices::install();
        kit::Window::setKey(window);
    }
    ~Device() {
        // The screen is taken down first and the queue drained next, so tasks still waiting run
        // while the lists and files exist.
        window->setRootViewController(nullptr);
        queue->runUntilIdle();
        CreationHistory::shared().resetForTesting();
        VideoGenerator::shared().userGeneratedVideos.clear();
        // With an error code, a failed deletion does not throw, which would end the program from
        // inside a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Pictures as the art tab stores them (a folder each with its file) and videos as a fetch
    // lists them, half of them stored.
    void fill(int pictures, int videos) {
        const fs::path documents = kit::Paths::documentsDirectory();
        auto& history = CreationHistory::shared().promptList;
        const auto base = std::chrono::system_clock::from_time_t(1700000000);
        for (int i = 0; i < pictures; ++i) {
            MyPhotoPrompt photo;
            photo.photoId = kit::uuidString();
            fs::create_directories(documents / photo.photoId);
            std::ofstream(documents / photo.photoId / "PromptPhoto.jpg") << "jpeg";
            photo.promptPhotoUrl = "file://" + (documents / photo.photoId / "PromptPhoto.jpg").string();
            photo.promptText = "A lighthouse on a rocky cliff at dusk number " + std::to_string(i);
            photo.result = Result{"https://backend.example/objects/" + photo.photoId + ".png"};
            // Each picture is one second older than the one before, so the list is already newest
            // first: picture 999 lies 999 seconds before the base.
            photo.createDate = base - std::chrono::seconds(i);
            history.push_back(std::move(photo));
        }
        fs::create_directories(documents / "userVideos");
        auto& list = VideoGenerator::shared().userGeneratedVideos;
        for (int i = 0; i < videos; ++i) {
            VideoPack video{kit::uuidString(),           "Waves under a purple sky " + std::to_string(i),
                            "2024-03-05 14:07:09 +0000", "https://backend.example/v.mp4",
                            VideoStatus::finished,       0};
            // Even numbers get a file: of 100 videos, the 50 numbered 0, 2, up to 98.
            if (i % 2 == 0) std::ofstream(documents / "userVideos" / (video.videoId + ".mp4")) << "mp4";
            list.push_back(std::move(video));
        }
    }
};

std::shared_ptr<MyArtsViewController> openTab(Device& device) {
    auto screen = std::make_shared<MyArtsViewController>();
    device.window->setRootViewController(kit::NavigationController::withRoot(screen));
    auto table = screen->myArtsTableView();
    int rows = table->numberOfItems(0);
    // The smaller of the two counts is used, so a table with fewer than three rows is not asked
    // for one it lacks.
    for (int i = 0; i < std::min(rows, kRowsOnFirstScreen); ++i)
        benchmark::DoNotOptimize(table->cellForItem({0, i}));
    return screen;
}

void scroll(MyArtsViewController& screen) {
    auto table = screen.myArtsTableView();
    int rows = table->numberOfItems(0);
    for (int i = 0; i < rows; ++i) {
        benchmark::DoNotOptimize(table->cellForItem({0, i}));
        // Keeps three rows on show: after row 3 is configured row 0 is handed back, after row 4
        // row 1. With 1,000 rows the last one handed back is 996, and 997 to 999 remain when the
        // pass ends.
        if (i >= kRowsOnFirstScreen) table->endDisplaying({0, i - kRowsOnFirstScreen});
    }
}

void reportMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this figure in kilobytes, hence the division. It is the peak of the whole
    // process and never falls, so a later benchmark also shows what an earlier one reached.
    state.counters["maxRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void OpenTab(benchmark::State& state) {
    Device device;
    device.fill(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        auto screen = openTab(device);
        // Taking the screen down is left out of the time. Both the window and the local pointer
        // let go of it, so the next pass opens a new one.
        state.PauseTiming();
        device.window->setRootViewController(nullptr);
        screen.reset();
        state.ResumeTiming();
    }
    reportMemory(state);
}

void ScrollPictures(benchmark::State& state) {
    Device device;
    device.fill(int(state.range(0)), int(state.range(1)));
    auto screen = openTab(device);
    for (auto _ : state) {
        scroll(*screen);
        // The reload counts towards the time of the pass.
        screen->reloadList();
    }
    state.counters["rows"] = double(state.range(0));
    reportMemory(state);
}

void ScrollVideos(benchmark::State& state) {
    Device device;
    device.fill(int(state.range(0)), int(state.range(1)));
    auto screen = openTab(device);
    // The switch to the videos happens once, before the loop, and is not timed.
    screen->videoButtonTapped();
    for (auto _ : state) {
        scroll(*screen);
        screen->reloadList();
    }
    state.counters["rows"] = double(state.range(1));
    reportMemory(state);
}

} // namespace

BENCHMARK(OpenTab)->Args({0, 0})->Args({1000, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollPictures)->Args({1000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollVideos)->Args({1000, 100})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
