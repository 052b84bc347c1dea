// Times the whole per-photo check as the app does it: load from the folder library (reduced
// decode, EXIF orientation), upright redraw, face test, 1024 square, JPEG at the highest quality.
// Usage: photochecker_bench [--threads N] [--out DIR] photo...
// Prints one line: photos, wall seconds, seconds per photo, faces verdicts, peak memory.
#include "Kit/Services/FaceDetector.h"
#include "Kit/Services/ImageProcessing.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Platform/imaging/DlibFaceDetector.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/photos/FolderPhotoLibrary.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    unsigned threads = 1;
    fs::path out;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else
            files.push_back(fs::absolute(argv[i]));
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: photochecker_bench [--threads N] [--out DIR] photo...\n");
        return 2;
    }
    auto processing = std::make_shared<platform::OpenCvImageProcessing>();
    kit::ImageProcessing::setShared(processing);
    kit::FaceDetector::setShared(std::make_shared<platform::DlibFaceDetector>());
    const lumo::PhotoChecker checker;

    std::atomic<std::size_t> next{0};
    std::atomic<int> accepted{0}, failed{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            platform::FolderPhotoLibrary library(files[i].parent_path());
            kit::PhotoLibraryRequestOptions options;
            options.maximumLongSide = lumo::PhotoChecker::workingLongSide;
            auto loaded = library.requestImage(files[i].filename().string(), options);
            auto upright = loaded ? processing->uprightImage(*loaded) : std::nullopt;
            if (!upright) {
                ++failed;
                continue;
            }
            const auto verdict = checker.faceTest(*upright, lumo::PhotoChecker::faceMargin);
            if (verdict.kind == lumo::FaceCropResult::Kind::success) ++accepted;
            auto square = processing->aspectFitSquare(*upright, lumo::PhotoChecker::squareSide);
            auto jpeg = square ? processing->jpegData(*square, 1.0) : std::nullopt;
            if (!jpeg) {
                ++failed;
                continue;
            }
            if (!out.empty())
                std::ofstream(out / files[i].filename(), std::ios::binary)
                    .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& thread : pool) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ours threads=%u photos=%zu wall_s=%.3f per_photo_s=%.4f one_face=%d failed=%d peak_mb=%.1f\n",
                threads, files.size(), seconds, seconds / double(files.size()), accepted.load(), failed.load(),
                double(usage.ru_maxrss) / 1024.0);
    return failed == 0 ? 0 : 1;
}
