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
#include "Kit/UI/TextView.h"
#include "Lumo/creations/ResultViewController.h"
#include "bench/art/ArtDevice.h"

#include <benchmark/benchmark.h>

using namespace lumo;
using lumo::bench::Device;
using lumo::bench::loadedTab;

namespace {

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
