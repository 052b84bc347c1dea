/*
 * Isolates a test for the lifetime of one object: construction redirects the app's shared state to
 * new places, and destruction resets the preferences and deletes the folder.
 */
#pragma once

#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"

#include <filesystem>
#include <memory>

// A fresh device for one test: its own data folder, preferences and virtual-clock main queue.
struct TestDevice {
    std::filesystem::path root;
    std::shared_ptr<kit::ManualMainQueue> queue;

    TestDevice() {
        // The unique name keeps tests running at the same time out of each other's files.
        root = std::filesystem::temp_directory_path() / ("lumo-test-" + kit::uuidString());
        std::filesystem::create_directories(root);
        kit::Paths::setDataDirectory(root);
        kit::UserDefaults::resetStandard();
        queue = kit::ManualMainQueue::install();
    }
    ~TestDevice() {
        kit::UserDefaults::resetStandard();
        // The error_code overload reports a failed removal instead of throwing, which would end
        // the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};
