// The creation history as the app saves and loads it: the binary property list of N records,
// encoded, decoded and ordered newest first. Two orders of the stored records:
// - as the app stores them: newest first (every load sorts), with the latest creation last, since
//   an addition is appended and saved before the reload sorts it in;
// - shuffled: dates in no order at all, the worst case for the sort and for memory (no list the
//   app writes looks like this).
// `--write-sample=N:FILE` stores the encoded history of N records, as stored, for compare.py.
#include "Lumo/art/CreationHistory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

using namespace lumo;

namespace {

enum class Order { asStored, shuffled };

std::vector<MyPhotoPrompt> makeHistory(int count, Order order) {
    std::mt19937 random(7);
    std::vector<MyPhotoPrompt> list;
    list.reserve(std::size_t(count));
    const auto base = std::chrono::system_clock::from_time_t(1700000000);
    for (int i = 0; i < count; ++i) {
        MyPhotoPrompt prompt;
        prompt.photoId = kit::uuidString();
        prompt.promptPhotoUrl =
            "file:///home/user/.local/share/lumo/Documents/" + prompt.photoId + "/PromptPhoto.jpg";
        prompt.promptText = "A lighthouse on a rocky cliff at dusk number " + std::to_string(i) +
                            ", crashing waves, in a oil painting";
        if (i % 4 != 3)
            prompt.result = Result{"https://backend.example/objects/results/" + prompt.photoId + ".png"};
        prompt.upscaled = i % 4 == 3;
        // A few records are undated.
        if (i % 50 != 0) prompt.createDate = base + std::chrono::seconds(random() % 30000000);
        list.push_back(std::move(prompt));
    }
    if (order == Order::asStored && !list.empty()) {
        CreationHistory::sortNewestFirst(list);
        // Rebuilt in that order, so the texts lie in memory in list order as after a load.
        std::vector<MyPhotoPrompt> stored(list.begin() + 1, list.end());
        stored.push_back(list.front());
        list = std::move(stored);
    }
    return list;
}

void saveAndLoad(benchmark::State& state, Order order) {
    const auto list = makeHistory(int(state.range(0)), order);
    std::string error;
    for (auto _ : state) {
        auto bytes = CreationHistory::encodePromptList(list, error);
        auto decoded = CreationHistory::decodePromptList(*bytes, error);
        CreationHistory::sortNewestFirst(*decoded);
        benchmark::DoNotOptimize(decoded->data());
    }
}

void encodeOnly(benchmark::State& state) {
    const auto list = makeHistory(int(state.range(0)), Order::asStored);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(CreationHistory::encodePromptList(list, error));
}

void decodeAndSort(benchmark::State& state, Order order) {
    std::string error;
    const auto bytes = *CreationHistory::encodePromptList(makeHistory(int(state.range(0)), order), error);
    for (auto _ : state) {
        auto decoded = CreationHistory::decodePromptList(bytes, error);
        CreationHistory::sortNewestFirst(*decoded);
        benchmark::DoNotOptimize(decoded->data());
    }
}

} // namespace

BENCHMARK_CAPTURE(saveAndLoad, asStored, Order::asStored)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(saveAndLoad, shuffled, Order::shuffled)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(encodeOnly)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndSort, asStored, Order::asStored)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndSort, shuffled, Order::shuffled)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-sample=", 15) == 0) {
            std::string request = argv[i] + 15;
            auto colon = request.find(':');
            int count = std::stoi(request.substr(0, colon));
            std::string error;
            auto bytes = *CreationHistory::encodePromptList(makeHistory(count, Order::asStored), error);
            std::ofstream(request.substr(colon + 1), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
