// Rendering costs of the generation backend. Build in Release (the ASan test build is ~10× slower):
//   cmake -B build-rel -DCMAKE_BUILD_TYPE=Release && ninja -C build-rel generation_bench
#include "Server/generation/ImageCodec.h"
#include "Server/generation/PromptStyle.h"
#include "Server/generation/SketchRenderer.h"
#include "Server/generation/Upscaler.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace server;

namespace {

const std::string subject =
    "concept art, a futuristic city at night, skyscrapers, neon lights, sunset over the sea";

// Arg: 0 for no style, 1..12 for the app's style phrases.
void BM_Render1024x768(benchmark::State& state) {
    SketchRenderer renderer;
    std::string prompt = subject;
    if (state.range(0) > 0) prompt += std::string(stylePhrases[std::size_t(state.range(0) - 1)].phrase);
    state.SetLabel(state.range(0) > 0 ? std::string(stylePhrases[std::size_t(state.range(0) - 1)].name)
                                      : "none");
    for (auto _ : state) {
        Bitmap b = renderer.renderImage({prompt, 1024, 768, 1});
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
BENCHMARK(BM_Render1024x768)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

void BM_RenderAndEncode1024x768(benchmark::State& state) {
    SketchRenderer renderer;
    for (auto _ : state) {
        std::string jpeg =
            ImageCodec::encodeJpeg(renderer.renderImage({subject + ", in a anime style", 1024, 768, 1}));
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_RenderAndEncode1024x768)->Unit(benchmark::kMillisecond);

void BM_Upscale8xWithJpeg(benchmark::State& state) {
    SketchRenderer renderer;
    Bitmap source = renderer.renderImage({subject, 1024, 1024, 1});
    for (auto _ : state) {
        std::string jpeg = Upscaler::upscaleToJpeg(source, 8, 95);
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_Upscale8xWithJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Video5Seconds1024(benchmark::State& state) {
    SketchRenderer renderer;
    auto file = std::filesystem::temp_directory_path() / "lumo-bench-video.mp4";
    for (auto _ : state) {
        renderer.renderVideo(
            {"0: a beautiful apple | 30: a beautiful banana | 60: starry night", 1024, 1024, 15, 5.0, file});
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_Video5Seconds1024)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
