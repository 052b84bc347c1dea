// ×8 resampling (Lanczos, the fallback enlarger) of a 1024 × 1024 picture with its JPEG encode (quality 95),
// ours against `vips resize in out.jpg[Q=95] 8 --kernel lanczos3`, best of three runs each, in one run.
// Usage: generation_upscale_vs_vips [runs]
#include "Server/generation/ImageCodec.h"
#include "Server/generation/SketchRenderer.h"
#include "Server/generation/Upscaler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

using namespace server;
using Clock = std::chrono::steady_clock;

// Renders one picture, encodes it once and feeds the same bytes to both enlargers: from memory to
// ours, through a file in a temporary folder to the vips command. Each side keeps its smallest
// time over the runs, and the report at the end divides the two, so 2.00x means ours took half as
// long. A failing vips command ends the program with status 1 before anything is reported.
int main(int argc, char** argv) {
    // Text that is not a number reads as 0, and max lifts it to 1, so both loops run at least once
    // and the starting values of 1e9 are replaced.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    auto folder = std::filesystem::temp_directory_path() / "lumo-upscale-bench";
    std::filesystem::create_directories(folder);
    auto input = folder / "in.jpg";
    SketchRenderer renderer;
    std::string sourceJpeg = ImageCodec::encodeJpeg(
        renderer.renderImage({"a futuristic city at night, in a digital art style", 1024, 1024, 1}), 92);
    std::ofstream(input, std::ios::binary) << sourceJpeg;

    double ours = 1e9, ourCpu = 1e9;
    std::size_t ourBytes = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        std::clock_t cpuStart = std::clock();
        // Decoding is timed because vips also starts from the JPEG; ours.jpg is written after both
        // clocks are read.
        Bitmap source = ImageCodec::decode(sourceJpeg);
        std::string out = Upscaler::resampleToJpeg(source, 8, 95);
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        // The two minima are kept apart and may come from different runs.
        ourCpu = std::min(ourCpu, double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        ourBytes = out.size();
        std::ofstream(folder / "ours.jpg", std::ios::binary) << out;
    }

    double vips = 1e9;
    // The quotes also enclose [Q=95], so the shell passes it to vips untouched.
    std::string command = "vips resize '" + input.string() + "' '" + (folder / "vips.jpg").string() +
                          "[Q=95]' 8 --kernel lanczos3 2>/dev/null";
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "vips failed or is missing (Debian package libvips-tools)\n");
            return 1;
        }
        vips = std::min(vips, std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("x8 upscale 1024x1024 -> 8192x8192 with JPEG Q95, best of %d\n", runs);
    // On a busy machine wall times stretch; the CPU time (both threads) shows the work itself.
    std::printf(
        "  ours: %.3f s wall, %.3f s CPU (%zu bytes)\n  vips: %.3f s (%ju bytes)\n  vips / ours: %.2fx\n",
        ours, ourCpu, ourBytes, vips, std::uintmax_t(std::filesystem::file_size(folder / "vips.jpg")),
        vips / ours);
    std::filesystem::remove_all(folder);
    return 0;
}
