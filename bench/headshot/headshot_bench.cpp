// The selfie import as the app runs it, timed on real photos:
//   load    the picker's photos read from the folder library at the working size, upright
//   grid    the selection screen showing them: the process's peak memory once it does
//   check   the face check alone, per photo
//   import  the importing run (check, square, JPEG, upload) against a lumo-server on loopback
// Usage: headshot_bench photo...   (all from one folder)
// Prints one line of key=value figures.
#include "Cloud/HttpCloud.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/Window.h"
#include "Lumo/headshot/HeadshotSelectCollectionViewCell.h"
#include "Lumo/headshot/HeadshotSelectViewController.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "Platform/imaging/DlibFaceDetector.h"
#include "Platform/imaging/OpenCvImageProcessing.h"
#include "Platform/photos/FolderPhotoLibrary.h"
#include "tests/integration_cloud/ServerProcess.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace lumo;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

class Finish : public PhotoCheckerDelegate {
  public:
    void photoCheckDidFinish(AssetCatalogStatus status, int invalidCount) override {
        result = {status, invalidCount};
    }
    std::optional<std::pair<AssetCatalogStatus, int>> result;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<kit::PhotoPickerResult> picked;
    fs::path folder;
    for (int i = 1; i < argc; ++i) {
        const fs::path file = fs::absolute(argv[i]);
        folder = file.parent_path();
        picked.push_back({file.filename().string()});
    }
    if (picked.empty()) {
        std::fprintf(stderr, "usage: headshot_bench photo...\n");
        return 2;
    }
    auto queue = std::make_shared<kit::RunLoopMainQueue>();
    kit::MainQueue::setMain(queue);
    kit::PhotoLibrary::setShared(std::make_shared<platform::FolderPhotoLibrary>(folder));
    kit::ImageProcessing::setShared(std::make_shared<platform::OpenCvImageProcessing>());
    kit::FaceDetector::setShared(std::make_shared<platform::DlibFaceDetector>());
    const double baseMegabytes = peakMegabytes();

    // What the picker hands over, loaded as the selection screen does.
    auto& checker = PhotoChecker::shared();
    auto start = std::chrono::steady_clock::now();
    if (checker.loadPickedPhotos(picked)) {
        std::fprintf(stderr, "some photos did not load\n");
        return 1;
    }
    const double load = seconds(start);

    // The selection screen showing every photo.
    auto window = std::make_shared<kit::Window>();
    kit::Window::setKey(window);
    auto selection = std::make_shared<HeadshotSelectViewController>();
    window->setRootViewController(kit::NavigationController::withRoot(selection));
    queue->runUntil([] { return false; }, 0.05);
    int shown = 0;
    for (int i = 0; i < HeadshotSelectViewController::slotCount; ++i) {
        auto cell = std::dynamic_pointer_cast<HeadshotSelectCollectionViewCell>(
            selection->selectCollectionView()->cellForItem({0, i}));
        if (cell && cell->showsPhoto()) ++shown;
    }
    const double gridMegabytes = peakMegabytes();

    // The face check alone.
    int faces = 0;
    start = std::chrono::steady_clock::now();
    for (const auto& photo : checker.fetchedAssets)
        if (checker.faceTest(photo->asset, PhotoChecker::faceMargin).kind == FaceCropResult::Kind::success)
            ++faces;
    const double check = seconds(start) / double(checker.fetchedAssets.size());

    // The importing run against a real server.
    cloudtest::TemporaryDirectory data;
    cloudtest::ServerProcess server(data.path() / "server");
    cloud::HttpCloud::Options options;
    options.sessionFile = data.path() / "session.json";
    auto client = std::make_shared<cloud::HttpCloud>(server.baseURL(), options);
    std::optional<cloud::Result<cloud::User>> user;
    client->signInAnonymously([&](cloud::Result<cloud::User> result) { user.emplace(std::move(result)); });
    if (!queue->runUntil([&] { return user.has_value(); }, 20) || !user->ok()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    checker.setClient(client);
    auto finish = std::make_shared<Finish>();
    checker.delegate = finish;
    checker.prepareRun();
    start = std::chrono::steady_clock::now();
    checker.checkNextPhoto();
    if (!queue->runUntil([&] { return finish->result.has_value(); }, 120)) {
        std::fprintf(stderr, "the import did not finish\n");
        return 1;
    }
    const double import = seconds(start);
    const bool valid = finish->result->first == AssetCatalogStatus::valid;

    std::printf("photos=%zu load_s=%.3f grid_photos=%d base_mb=%.1f grid_peak_mb=%.1f check_per_photo_s=%.4f "
                "one_face=%d import_s=%.3f import_valid=%d uploads=%zu\n",
                picked.size(), load, shown, baseMegabytes, gridMegabytes, check, faces, import, valid ? 1 : 0,
                checker.imageUrls ? checker.imageUrls->size() : 0);
    std::fflush(stdout);
    window->setRootViewController(nullptr);
    checker.setClient(nullptr);
    // The client's worker threads let go of their last request a moment after answering it; the
    // client must not end on one of them (it would wait for itself), so it ends after they have.
    queue->runUntil([] { return false; }, 0.5);
    client.reset();
    return valid ? 0 : 1;
}
