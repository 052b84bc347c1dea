// Times the whole per-photo check as the app does it: load from the folder library (reduced
// decode, EXIF orientation), upright redraw, face test, 1024 square, JPEG at the highest quality.
// Usage: photochecker_bench [--threads N] [--out DIR] photo...
// Prints one line: photos, wall seconds, seconds per photo, faces verdicts, peak memory, and the
// seconds per photo of each step (decode with the upright redraw, face test, square, JPEG).
// photochecker_bench --make-photos DIR WIDTH HEIGHT COUNT writes COUNT camera-like JPEGs made from
// the sample photographs (grain added so they compress like photos; every other one stored
// turned with an EXIF orientation, as phones do).
#include "Kit/Services/FaceDetector.h"
#include "Kit/Services/ImageProcessing.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Platform/imaging/DlibFaceDetector.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/photos/FolderPhotoLibrary.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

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

namespace {

int makePhotos(const fs::path& folder, int width, int height, int count) {
    fs::create_directories(folder);
    const std::string data = std::string(LUMO_SOURCE_DIR) + "/tests/platform_imaging/data/";
    const cv::Mat face = cv::imread(data + "astronaut.jpg");
    const cv::Mat backdrop = cv::imread(data + "coffee.jpg");
    if (face.empty() || backdrop.empty()) return 1;
    cv::RNG random(7);
    for (int i = 0; i < count; ++i) {
        cv::Mat photo;
        cv::resize(backdrop, photo, {width, height}, 0, 0, cv::INTER_LINEAR);
        // The face fills the middle of the picture, as in a selfie.
        const int side = std::min(width, height) * 3 / 4;
        cv::Mat scaledFace;
        cv::resize(face, scaledFace, {side, side}, 0, 0, cv::INTER_LINEAR);
        scaledFace.copyTo(
            photo(cv::Rect((width - side) / 2 + (i % 3 - 1) * width / 10, (height - side) / 2, side, side)));
        cv::Mat grain(photo.size(), CV_16SC3);
        random.fill(grain, cv::RNG::NORMAL, 0, 6);
        cv::Mat noisy;
        photo.convertTo(noisy, CV_16SC3);
        noisy += grain;
        noisy.convertTo(photo, CV_8UC3);
        std::vector<std::uint8_t> bytes;
        const bool turned = i % 2 == 1;
        if (turned) cv::rotate(photo, photo, cv::ROTATE_90_COUNTERCLOCKWISE); // EXIF 6 shows it upright
        cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
        if (turned) {
            const std::vector<std::uint8_t> exif = {
                0xFF, 0xE1, 0,    34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
            bytes.insert(bytes.begin() + 2, exif.begin(), exif.end());
        }
        char name[32];
        std::snprintf(name, sizeof name, "photo-%02d.jpg", i);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}

} // namespace

// The import as the app runs it: the pick loaded at once (photos side by side), then each photo's
// face test, square and JPEG one after another, as the check run visits them (uploads aside).
int importAsTheApp(const std::vector<fs::path>& files) {
    auto library = std::make_shared<platform::FolderPhotoLibrary>(files.front().parent_path());
    kit::PhotoLibrary::setShared(library);
    std::vector<kit::PhotoPickerResult> picked;
    for (const auto& file : files)
        picked.push_back({file.filename().string()});
    lumo::PhotoChecker checker;
    const auto start = std::chrono::steady_clock::now();
    const bool failed = checker.loadPickedPhotos(picked);
    const auto loadedAt = std::chrono::steady_clock::now();
    int accepted = 0;
    for (const auto& asset : checker.fetchedAssets) {
        const auto verdict = checker.faceTest(*asset, lumo::PhotoChecker::faceMargin);
        if (verdict.kind != lumo::FaceCropResult::Kind::success) continue;
        ++accepted;
        auto processing = kit::ImageProcessing::shared();
        auto square = processing->aspectFitSquare(asset->asset, lumo::PhotoChecker::squareSide);
        if (square) (void)processing->jpegData(*square, 1.0);
    }
    const auto end = std::chrono::steady_clock::now();
    using seconds = std::chrono::duration<double>;
    std::printf("app photos=%zu load_s=%.3f check_s=%.3f wall_s=%.3f one_face=%d failed=%d\n", files.size(),
                seconds(loadedAt - start).count(), seconds(end - loadedAt).count(),
                seconds(end - start).count(), accepted, failed ? 1 : 0);
    return failed ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 6 && !std::strcmp(argv[1], "--make-photos"))
        return makePhotos(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    unsigned threads = 1;
    bool asTheApp = false;
    fs::path out;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
        else if (!std::strcmp(argv[i], "--as-the-app"))
            asTheApp = true;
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
    if (asTheApp) return importAsTheApp(files);

    std::atomic<std::size_t> next{0};
    std::atomic<int> accepted{0}, failed{0};
    // Seconds spent in each step, summed over the threads.
    std::atomic<long long> stepNanoseconds[4] = {};
    auto timed = [&](int step, auto&& work) {
        const auto begin = std::chrono::steady_clock::now();
        auto result = work();
        stepNanoseconds[step] +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin)
                .count();
        return result;
    };
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            platform::FolderPhotoLibrary library(files[i].parent_path());
            kit::PhotoLibraryRequestOptions options;
            options.maximumLongSide = lumo::PhotoChecker::workingLongSide;
            auto upright = timed(0, [&] {
                auto loaded = library.requestImage(files[i].filename().string(), options);
                return loaded ? processing->uprightImage(*loaded) : std::nullopt;
            });
            if (!upright) {
                ++failed;
                continue;
            }
            const auto verdict =
                timed(1, [&] { return checker.faceTest(*upright, lumo::PhotoChecker::faceMargin); });
            if (verdict.kind == lumo::FaceCropResult::Kind::success) ++accepted;
            auto square = timed(
                2, [&] { return processing->aspectFitSquare(*upright, lumo::PhotoChecker::squareSide); });
            auto jpeg = timed(3, [&] { return square ? processing->jpegData(*square, 1.0) : std::nullopt; });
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
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (auto& thread : pool)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto perPhoto = [&](int step) {
        return double(stepNanoseconds[step].load()) / 1e9 / double(files.size());
    };
    std::printf("ours threads=%u photos=%zu wall_s=%.3f per_photo_s=%.4f one_face=%d failed=%d peak_mb=%.1f "
                "decode_s=%.4f faces_s=%.4f square_s=%.4f jpeg_s=%.4f\n",
                threads, files.size(), seconds, seconds / double(files.size()), accepted.load(),
                failed.load(), double(usage.ru_maxrss) / 1024.0, perPhoto(0), perPhoto(1), perPhoto(2),
                perPhoto(3));
    return failed == 0 ? 0 : 1;
}
