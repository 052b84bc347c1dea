#pragma once

// The device the art benchmarks run on: real imaging, files and preferences, the fake phone
// services and a MemoryCloud, with every screen registered; and the art tab loaded on it.
#include "Cloud/MemoryCloud.h"
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/FakePhotoLibrary.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/ScreenRegistration.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/art/PhotoGenerator.h"
#include "Lumo/art/PhotoViewController.h"
#include "Lumo/art/PromptTableViewCell.h"
#include "Lumo/backend/Backend.h"
#include "Platform/media/LibJpegWriter.h"
#include "Platform/net/CachedImageLoader.h"
#include "Platform/net/CurlFileDownloader.h"

#include <filesystem>
#include <string>
#include <thread>

namespace lumo::bench {

namespace fs = std::filesystem;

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
        kit::JpegWriter::setShared(std::make_shared<platform::LibJpegWriter>());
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
        platform::LibJpegWriter().writeJPEG(bitmap, file, error);
        return PhotoGenerator::fileURLString(file);
    }
};

inline std::shared_ptr<PhotoViewController> loadedTab(Device& device,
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

} // namespace lumo::bench
