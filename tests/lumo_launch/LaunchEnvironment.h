#pragma once

#include "Cloud/MemoryCloud.h"
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/AppConfiguration.h"
#include "Lumo/app/RemoteConfig.h"
#include "Lumo/app/ScreenRegistration.h"
#include "Lumo/app/SplashRouteDestination.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/ReadyNotifications.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "tests/common/ScreenTest.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A screen that later work brings, standing in so the launch's pushes can be seen with their values.
class RouteStubScreen : public kit::ViewController, public lumo::SplashRouteDestination {
  public:
    RouteStubScreen(std::string layout, std::string scene)
        : kit::ViewController(std::move(layout)), scene_(std::move(scene)) {}
    [[nodiscard]] std::string className() const override { return scene_; }
    void prepareForSplashRoute(const lumo::SplashRoute& route) override { received = route; }
    std::optional<lumo::SplashRoute> received;

  private:
    std::string scene_;
};

using lumo::testing::shownIn;

// The shared screen fixture, with the photo checker's launch fields cleared and stand-ins for the
// screens the launch routes to that this build may not have yet.
class LaunchEnvironment : public lumo::testing::ScreenTest {
  protected:
    LaunchEnvironment() {
        auto& checker = lumo::PhotoChecker::shared();
        checker.resultedModelId.clear();
        checker.resultedPackId.clear();
        checker.packSelectedModelId.reset();
        checker.packSelectedGender.reset();
        registerStubs();
    }

    // The stand-ins take the place of the real screens (the app's start registers those again).
    static void registerStubs() {
        for (auto name : {"Creating", "Checked", "ResultCards", "Settings", "HeadshotType"}) {
            std::string layout = name, scene = std::string(name) + "ViewController";
            kit::ScreenRegistry::shared().registerScreen(
                layout, scene, [layout, scene] { return std::make_shared<RouteStubScreen>(layout, scene); });
        }
    }

    // Listeners other than the app's message inbox, which stays for the life of the process.
    [[nodiscard]] std::size_t launchListenerCount() const {
        return cloud->activeListenerCount() - (lumo::ReadyNotifications::shared().isListening() ? 1 : 0);
    }

    // Index of the first log line containing `text`; -1 when none.
    [[nodiscard]] int lineOf(const std::string& text) const {
        auto lines = log.lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    [[nodiscard]] int countOf(const std::string& text) const {
        auto lines = log.lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
};
