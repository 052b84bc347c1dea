// Rendering costs of the generation backend. Build in Release (the ASan test build is ~10× slower):
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release && ninja -C build-bench generation_bench
// The offline renderers are measured on one core (OpenCV's own threads off), the photo renderer
// beside the sketch renderer it replaces.
#include "Cloud/ArtStyle.h"
#include "Server/generation/Base64.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/PhotoRenderer.h"
#include "Server/generation/SdApiRenderer.h"
#include "Server/generation/SketchRenderer.h"
#include "Server/generation/Upscaler.h"
#include "tests/generation/FakeEngine.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <filesystem>

using namespace server;

namespace {

const std::string subject =
    "concept art, a futuristic city at night, skyscrapers, neon lights, sunset over the sea";

const int oneCore = [] {
    cv::setNumThreads(1);
    return 1;
}();

// Arg: 0 for no style, then the app's styles from 1.
template <typename R> void renderStyle(benchmark::State& state) {
    R renderer;
    std::string prompt = subject;
    if (state.range(0) > 0) prompt += std::string(cloud::artStyles[std::size_t(state.range(0) - 1)].phrase);
    state.SetLabel(state.range(0) > 0 ? std::string(cloud::artStyles[std::size_t(state.range(0) - 1)].name)
                                      : "none");
    for (auto _ : state) {
        Bitmap b = renderer.renderImage({prompt, 1024, 768, 1});
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
void BM_Photo1024x768(benchmark::State& state) {
    renderStyle<PhotoRenderer>(state);
}
void BM_Sketch1024x768(benchmark::State& state) {
    renderStyle<SketchRenderer>(state);
}
BENCHMARK(BM_Photo1024x768)->DenseRange(0, int(cloud::artStyles.size()))->Unit(benchmark::kMillisecond);

// Every picture from a photograph not decoded yet (more subjects than the library keeps
// decoded), with a colour or time word steering its grade: the cost a first request pays.
void BM_PhotoFromAnUndecodedPhotograph1024x768(benchmark::State& state) {
    PhotoRenderer renderer;
    const std::string prompts[] = {"a cat at dawn",         "a dog at night",       "a purple butterfly",
                                   "a squirrel at sunset",  "golden fruit",         "a neon palace",
                                   "a red fox in the snow", "a bird in the forest", "an astronaut",
                                   "a rocket at night",     "a blue waterfall",     "a coffee cup at dusk"};
    std::size_t next = 0;
    for (auto _ : state) {
        Bitmap b = renderer.renderImage({prompts[next++ % std::size(prompts)], 1024, 768, 1});
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
BENCHMARK(BM_PhotoFromAnUndecodedPhotograph1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sketch1024x768)->DenseRange(0, int(cloud::artStyles.size()))->Unit(benchmark::kMillisecond);

// A pack's four portraits of one template at the pack size, from the user's face crops.
template <typename R> void renderPack(benchmark::State& state) {
    R renderer;
    std::vector<Bitmap> faces;
    for (int i = 0; i < 4; ++i)
        faces.push_back(renderer.renderImage({"Cute samurai cat", 384, 384, std::uint64_t(i)}));
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            Bitmap b = renderer.renderPortrait(
                {faces, "portrait as a knight under a starry night sky, in a oil painting", "blurry", 42, i,
                 768, 1024});
            benchmark::DoNotOptimize(b.pixels.data());
        }
    }
}
void BM_PhotoPackOf4(benchmark::State& state) {
    renderPack<PhotoRenderer>(state);
}
void BM_SketchPackOf4(benchmark::State& state) {
    renderPack<SketchRenderer>(state);
}
BENCHMARK(BM_PhotoPackOf4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchPackOf4)->Unit(benchmark::kMillisecond);

// What the adapter adds around an engine's txt2img for a 1024 × 1024 picture: the request, the
// base64 PNG reply decoded, and the stored JPEG encoded. The fake engine answers at once, so the
// loopback round trip is included; its peer is the same picture's JPEG encode alone.
void BM_EngineAdapterOverhead1024(benchmark::State& state) {
    Bitmap canvas = PhotoRenderer().renderImage({subject, 1024, 1024, 1});
    std::string reply = nlohmann::json{{"images", {Base64::encode(ImageCodec::encodePng(canvas))}}}.dump();
    server::testing::FakeEngine engine([&](const auto&) {
        return server::testing::FakeEngine::Answer{200, reply};
    });
    SdApiRenderer::Options options;
    options.url = engine.url();
    SdApiRenderer renderer(options, std::make_shared<SketchRenderer>());
    for (auto _ : state) {
        std::string jpeg = ImageCodec::encodeJpeg(renderer.renderImage({subject, 1024, 1024, 1}), 92);
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.SetLabel(std::to_string(reply.size() >> 10) + " KiB reply");
}
BENCHMARK(BM_EngineAdapterOverhead1024)->Unit(benchmark::kMillisecond);

void BM_JpegEncodeOnly1024(benchmark::State& state) {
    Bitmap canvas = PhotoRenderer().renderImage({subject, 1024, 1024, 1});
    for (auto _ : state) {
        std::string jpeg = ImageCodec::encodeJpeg(canvas, 92);
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_JpegEncodeOnly1024)->Unit(benchmark::kMillisecond);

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
        std::string jpeg = Upscaler::resampleToJpeg(source, 8, 95);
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
