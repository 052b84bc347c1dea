// The creation history as the app saves and loads it: the binary property list of N records,
// encoded, decoded and ordered newest first. `--write-sample=N:FILE` stores the encoded history
// of N records for the Python side of compare.py.
#include "Lumo/art/CreationHistory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

using namespace lumo;

namespace {

std::vector<MyPhotoPrompt> makeHistory(int count) {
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
        // Appended in random time order, as reloads after deletions leave it; a few undated.
        if (i % 50 != 0) prompt.createDate = base + std::chrono::seconds(random() % 30000000);
        list.push_back(std::move(prompt));
    }
    return list;
}

void saveAndLoad(benchmark::State& state) {
    const auto list = makeHistory(int(state.range(0)));
    std::string error;
    for (auto _ : state) {
        auto bytes = CreationHistory::encodePromptList(list, error);
        auto decoded = CreationHistory::decodePromptList(*bytes, error);
        CreationHistory::sortNewestFirst(*decoded);
        benchmark::DoNotOptimize(decoded->data());
    }
}

void encodeOnly(benchmark::State& state) {
    const auto list = makeHistory(int(state.range(0)));
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(CreationHistory::encodePromptList(list, error));
}

void decodeAndSort(benchmark::State& state) {
    std::string error;
    const auto bytes = *CreationHistory::encodePromptList(makeHistory(int(state.range(0))), error);
    for (auto _ : state) {
        auto decoded = CreationHistory::decodePromptList(bytes, error);
        CreationHistory::sortNewestFirst(*decoded);
        benchmark::DoNotOptimize(decoded->data());
    }
}

} // namespace

BENCHMARK(saveAndLoad)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeOnly)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndSort)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-sample=", 15) == 0) {
            std::string request = argv[i] + 15;
            auto colon = request.find(':');
            int count = std::stoi(request.substr(0, colon));
            std::string error;
            auto bytes = *CreationHistory::encodePromptList(makeHistory(count), error);
            std::ofstream(request.substr(colon + 1), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
