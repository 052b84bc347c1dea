// The art tab's share of the time a person waits.
//
// Keystroke: one typed character in the prompt card of a fully loaded tab (every row and style
// tile made), with the card's state read back as the shell mirrors it. Peer: the same keystroke
// in a bare text field that nobody listens to.
//
// Generate to result: a tap on "Generate" until the result screen shows the picture, with the
// backend's reply taken as instant, so what is measured is our own work: the request, the
// picture decoded from its file, written as JPEG, recorded in the history (SQLite), copied to the
// media store, and the two screens pushed and configured. Peer: the photo generator alone, from
// `generate` to its didGenerateImage, without any screen.
#include "Cloud/MemoryCloud.h"
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/FakePhotoLibrary.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/TextView.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/ScreenRegistration.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/art/PhotoViewController.h"
#include "Lumo/art/PromptTableViewCell.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/creations/ResultViewController.h"
#include "Platform/media/OpenCvJpegWriter.h"
#include "Platform/net/CachedImageLoader.h"
#include "Platform/net/CurlFileDownloader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <thread>

using namespace lumo;
namespace fs = std::filesystem;

namespace {

// A device with real imaging, files and preferences, the fake phone services and a MemoryCloud.
struct Device {
    fs::path root = fs::temp_directory_path() / ("lumo-art-bench-" + kit::uuidString());
    std::shared_ptr<kit::ManualMainQueue> queue;
    std::shared_ptr<kit::testing::FakeServices> fakes;
    std::shared_ptr<cloud::MemoryCloud> cloud = std::make_shared<cloud::MemoryCloud>();
    std::shared_ptr<kit::Window> window = std::make_shared<kit::Window>();

    Device() {
        fs::create_directories(root);
        kit::Paths::setDataDirectory(root);
        kit::UserDefaults::resetStandard();
        queue = kit::ManualMainQueue::install();
        fakes = kit::testing::FakeServices::install();
        kit::PhotoLibrary::setShared(std::make_shared<kit::FakePhotoLibrary>());
        kit::ImageLoader::setShared(std::make_shared<platform::CachedImageLoader>());
        kit::JpegWriter::setShared(std::make_shared<platform::OpenCvJpegWriter>());
        kit::FileDownloader::setShared(std::make_shared<platform::CurlFileDownloader>());
        Backend::setClient(cloud);
        PhotoGenerator::shared().setClient(cloud);
        kit::Window::setKey(window);
        registerScreens();
    }
    ~Device() {
        window->setRootViewController(nullptr);
        queue->runUntilIdle();
        kit::Window::setKey(nullptr);
        PhotoGenerator::shared().delegate.reset();
        PhotoGenerator::shared().setClient(nullptr);
        CreationHistory::shared().resetForTesting();
        kit::ImageLoader::setShared(nullptr);
        kit::FileDownloader::setShared(nullptr);
        kit::UserDefaults::resetStandard();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Runs the main queue until `done`, letting worker threads hand their results over. Delays on
    // the main queue (a screen coming in, a step after its transition) are the shell's animation
    // time, not our work: the virtual clock steps to them when nothing else is left to run.
    template <typename Done> void runUntil(Done done) {
        while (!done()) {
            if (queue->runUntilIdle() > 0) continue;
            if (queue->pending() > 0)
                queue->advance(0.05);
            else
                std::this_thread::yield();
        }
    }
    // The picture the backend "made": a 768 × 1024 JPEG in the data folder, by its file URL.
    std::string renderedPicture() {
        kit::Bitmap bitmap = kit::Bitmap::black(768, 1024);
        for (std::size_t i = 0; i < bitmap.rgb.size(); ++i)
            bitmap.rgb[i] = std::uint8_t((i * 7) % 251);
        auto file = root / "server" / "render.jpg";
        fs::create_directories(file.parent_path());
        std::string error;
        platform::OpenCvJpegWriter().writeJPEG(bitmap, file, error);
        return PhotoGenerator::fileURLString(file);
    }
};

std::shared_ptr<PhotoViewController> loadedTab(Device& device,
                                               std::shared_ptr<kit::NavigationController>& stack) {
    auto tab = std::make_shared<PhotoViewController>();
    stack = kit::NavigationController::withRoot(tab);
    device.window->setRootViewController(stack);
    device.queue->runUntilIdle();
    auto table = tab->photoTableView();
    for (auto path : table->indexPaths())
        (void)table->cellForItem(path);
    auto card = tab->promptCell();
    for (auto path : card->styleCollectionView->indexPaths())
        (void)card->styleCollectionView->cellForItem(path);
    return tab;
}

void keystrokeInLoadedTab(benchmark::State& state) {
    Device device;
    std::shared_ptr<kit::NavigationController> stack;
    auto tab = loadedTab(device, stack);
    auto card = tab->promptCell();
    card->photoTextView->beginEditing();
    std::string text = "a lighthouse on a cliff";
    for (auto _ : state) {
        text.push_back(text.size() % 2 ? 'a' : ' ');
        if (text.size() > 200) text.resize(23);
        card->photoTextView->userChangedText(text);
        device.queue->runUntilIdle();
        benchmark::DoNotOptimize(card->snapshot());
    }
}

void keystrokeInBareField(benchmark::State& state) {
    kit::TextView field;
    field.beginEditing();
    std::string text = "a lighthouse on a cliff";
    for (auto _ : state) {
        text.push_back(text.size() % 2 ? 'a' : ' ');
        if (text.size() > 200) text.resize(23);
        field.userChangedText(text);
        benchmark::DoNotOptimize(field.snapshot());
    }
}

void generateToResultOnScreen(benchmark::State& state) {
    Device device;
    const auto picture = device.renderedPicture();
    std::shared_ptr<kit::NavigationController> stack;
    auto tab = loadedTab(device, stack);
    // The card as the shell shows it (made again after each return to the tab).
    auto card = [&] {
        return std::dynamic_pointer_cast<PromptTableViewCell>(tab->photoTableView()->cellForItem({1, 0}));
    };
    card()->photoTextView->beginEditing();
    card()->photoTextView->userChangedText("a lighthouse on a cliff");
    for (auto _ : state) {
        device.cloud->queueReply("imageGenerator", cloud::Value(cloud::Value::Map{{"resultImage", picture}}));
        card()->generateButton->tap();
        device.runUntil([&] {
            auto result = std::dynamic_pointer_cast<ResultViewController>(stack->topViewController());
            return result && result->resultImage()->bitmap();
        });
        state.PauseTiming();
        stack->popToRootViewController(false);
        device.queue->advance(kit::NavigationController::transitionDuration);
        device.queue->runUntilIdle();
        state.ResumeTiming();
    }
}

struct Waiter : PhotoGeneratorDelegate {
    bool done = false;
    void handleOutput(const PhotoGeneratorOutput& output) override {
        done = output.kind == PhotoGeneratorOutput::Kind::didGenerateImage ||
               output.kind == PhotoGeneratorOutput::Kind::didFailToGenerateImage;
    }
};

void generatorAlone(benchmark::State& state) {
    Device device;
    const auto picture = device.renderedPicture();
    auto waiter = std::make_shared<Waiter>();
    auto& generator = PhotoGenerator::shared();
    generator.currentUserPrompt = "a lighthouse on a cliff";
    for (auto _ : state) {
        generator.delegate = waiter;
        waiter->done = false;
        device.cloud->queueReply("imageGenerator", cloud::Value(cloud::Value::Map{{"resultImage", picture}}));
        generator.generate();
        device.runUntil([&] { return waiter->done; });
    }
}

} // namespace

BENCHMARK(keystrokeInLoadedTab)->Unit(benchmark::kMicrosecond);
BENCHMARK(keystrokeInBareField)->Unit(benchmark::kMicrosecond);
BENCHMARK(generateToResultOnScreen)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(generatorAlone)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_MAIN();
