#pragma once

#include "ServerProcess.h"

#include "Cloud/HttpCloud.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace cloudtest {

// One server for a whole test suite (starting it is the slow part); a real-clock main queue and
// helpers that wait for a completion.
class CloudFixture : public ::testing::Test {
  protected:
    // The server starts once per process (it takes seconds) and stops when the process ends.
    static void SetUpTestSuite() {
        if (shared) return;
        shared = std::make_unique<Shared>();
        folder = &shared->folder;
        std::ofstream(folder->path() / "config.json") << R"({"onboarding_help_grow": true})";
        shared->server = std::make_unique<ServerProcess>(
            folder->path() / "server",
            std::vector<std::string>{"--config", (folder->path() / "config.json").string()});
        server = shared->server.get();
    }

    void SetUp() override { kit::MainQueue::setMain(queue); }

    // A client with its own session file; `name` keeps clients of one test apart.
    std::unique_ptr<cloud::HttpCloud> client(const std::string& name) {
        cloud::HttpCloud::Options options;
        options.sessionFile =
            folder->path() / ("client-" + std::to_string(++clientCount) + "-" + name) / "session.json";
        return std::make_unique<cloud::HttpCloud>(server->baseURL(), options);
    }

    std::unique_ptr<cloud::HttpCloud> signedIn(const std::string& name) {
        auto c = client(name);
        auto user = wait<cloud::Result<cloud::User>>([&](auto done) { c->signInAnonymously(done); });
        if (!user.ok()) throw std::runtime_error("sign-in failed: " + user.error().description());
        return c;
    }

    // Starts an operation and runs the main queue until its completion arrives.
    template <typename T, typename Start> T wait(Start start, double seconds = 10) {
        std::optional<T> out;
        start([&](T value) { out.emplace(std::move(value)); });
        if (!queue->runUntil([&] { return out.has_value(); }, seconds))
            throw std::runtime_error("no completion in time");
        return std::move(*out);
    }

    std::optional<cloud::Error> waitDone(const std::function<void(cloud::Completion)>& start) {
        return wait<std::optional<cloud::Error>>([&](auto done) { start(done); });
    }

    struct Shared {
        TemporaryDirectory folder;
        std::unique_ptr<ServerProcess> server; // stopped before its folder goes
    };
    static inline std::unique_ptr<Shared> shared;
    static inline TemporaryDirectory* folder = nullptr;
    static inline ServerProcess* server = nullptr;
    static inline int clientCount = 0;
    std::shared_ptr<kit::RunLoopMainQueue> queue = std::make_shared<kit::RunLoopMainQueue>();
};

} // namespace cloudtest
