#pragma once

// The shared fixture of screen tests: a fresh device (data folder, preferences, virtual-clock main
// queue), service doubles, an in-memory photo library and image loader, a MemoryCloud as the app's
// backend, a key window, and every screen of the build registered. Tests drive screens like a
// person: tap outlets, type, advance the clock, and read what is shown.

#include "Cloud/MemoryCloud.h"
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Dispatch/Timer.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/FakeImageLoader.h"
#include "Kit/Testing/FakePhotoLibrary.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/AppConfiguration.h"
#include "Lumo/app/RemoteConfig.h"
#include "Lumo/app/ScreenRegistration.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/ReadyNotifications.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace lumo::testing {

// The screen a container shows, down to the leaf (a stack's top, a tab bar's selected tab).
inline std::shared_ptr<kit::ViewController> shownIn(std::shared_ptr<kit::ViewController> screen) {
    while (screen) {
        auto children = screen->visibleChildren();
        if (children.empty()) break;
        screen = children.front();
    }
    return screen;
}

// What a screen may leave running: counted before and after it goes, they must match.
struct LifetimeCounts {
    std::size_t observers = 0, timers = 0, delayedCalls = 0, listeners = 0;
    bool operator==(const LifetimeCounts&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const LifetimeCounts& c) {
        return out << "{observers " << c.observers << ", timers " << c.timers << ", delayed calls "
                   << c.delayedCalls << ", listeners " << c.listeners << "}";
    }
};

class ScreenTest : public ::testing::Test {
  protected:
    ScreenTest() {
        root = std::filesystem::temp_directory_path() / ("lumo-screen-test-" + kit::uuidString());
        std::filesystem::create_directories(root);
        kit::Paths::setDataDirectory(root);
        kit::UserDefaults::resetStandard();
        lumo::AppConfiguration::reload();
        queue = kit::ManualMainQueue::install();
        fakes = kit::testing::FakeServices::install();
        photos = std::make_shared<kit::FakePhotoLibrary>();
        kit::PhotoLibrary::setShared(photos);
        images = kit::FakeImageLoader::install();
        cloud = std::make_shared<cloud::MemoryCloud>();
        lumo::Backend::setClient(cloud);
        lumo::RemoteConfig::setOnboardingHelpGrow(false);
        window = std::make_shared<kit::Window>();
        kit::Window::setKey(window);
        lumo::registerScreens();
    }
    ~ScreenTest() override {
        // The app's message inbox lives for the process; a test that started it ends it.
        lumo::ReadyNotifications::shared().stop();
        window->setRootViewController(nullptr);
        queue->runUntilIdle();
        kit::Window::setKey(nullptr);
        kit::PhotoLibrary::setShared(nullptr);
        lumo::Backend::setClient(nullptr);
        kit::UserDefaults::resetStandard();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Shows `screen` as the root of a navigation stack in the key window, as a tab shows it.
    std::shared_ptr<kit::NavigationController> show(const std::shared_ptr<kit::ViewController>& screen) {
        auto stack = kit::NavigationController::withRoot(screen);
        window->setRootViewController(stack);
        queue->runUntilIdle();
        return stack;
    }
    // Lets transitions finish and what is due run (a person waiting a moment).
    void settle() {
        queue->advance(kit::NavigationController::transitionDuration);
        queue->runUntilIdle();
    }
    // The screen on top of everything the window shows (presented screens included).
    [[nodiscard]] std::shared_ptr<kit::ViewController> top() const { return window->topViewController(); }
    // The alert on top, if one is shown.
    [[nodiscard]] std::shared_ptr<kit::AlertController> alert() const {
        return std::dynamic_pointer_cast<kit::AlertController>(top());
    }
    // Taps the alert button with that title; false when no alert shows one.
    bool tapAlert(const std::string& title) {
        auto shown = alert();
        if (!shown || !shown->tapActionTitled(title)) return false;
        queue->runUntilIdle();
        return true;
    }
    [[nodiscard]] LifetimeCounts lifetimeCounts() const {
        return {kit::NotificationCenter::defaultCenter().observerCount(), kit::Timer::activeCount(),
                kit::pendingDelayedCalls(), cloud->activeListenerCount()};
    }

    std::filesystem::path root;
    std::shared_ptr<kit::ManualMainQueue> queue;
    std::shared_ptr<kit::testing::FakeServices> fakes;
    std::shared_ptr<kit::FakePhotoLibrary> photos;
    std::shared_ptr<kit::FakeImageLoader> images;
    std::shared_ptr<cloud::MemoryCloud> cloud;
    std::shared_ptr<kit::Window> window;
    kit::LogCapture log;
};

} // namespace lumo::testing
