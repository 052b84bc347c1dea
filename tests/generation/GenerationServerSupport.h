#pragma once

// A generation server on loopback for the tests that speak to it over HTTP.
#include "PgTestSupport.h"
#include "S3TestSupport.h"
#include "Server/Server.h"
#include "Server/generation/Generation.h"
#include "TestPictures.h"
#include "TestServer.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace server::testing::serverSupport {

inline std::filesystem::path freshFolder(const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("lumo-gen-" + name + "-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    return folder;
}

inline generation::GenerationOptions fastOptions(double trainingSeconds = 0.2) {
    generation::GenerationOptions options;
    options.trainingSeconds = trainingSeconds;
    options.packSeconds = 0.1;
    options.videoSide = 128;
    options.videoFramesPerSecond = 8;
    return options;
}

// Options for a server on `data`; on several servers' engines (LUMO_TEST_ENGINES) with a fresh
// database and bucket.
inline ServerOptions serverOptions(const std::filesystem::path& data) {
    ServerOptions options;
    options.dataFolder = data;
    if (servertest::onEngines()) {
        // One database and bucket per data folder: a server started again on the folder finds them.
        static std::map<std::string, std::pair<std::string, std::string>> engines;
        auto& [database, bucket] = engines[data.string()];
        if (database.empty()) {
            auto fresh = servertest::freshPostgresDatabase();
            if (!fresh)
                throw std::runtime_error("LUMO_TEST_ENGINES is set, but no PostgreSQL test engine runs");
            database = *fresh;
            bucket = servertest::freshS3Spec();
        }
        options.store = database;
        options.objects = bucket;
        options.port = servertest::freePort();
        options.publicURL = "http://127.0.0.1:" + std::to_string(options.port);
    }
    return options;
}

struct RunningServer {
    explicit RunningServer(const std::filesystem::path& data,
                           generation::GenerationOptions options = fastOptions())
        : server(serverOptions(data)) {
        generation::install(server, std::move(options));
        server.start();
    }
    ~RunningServer() { server.stop(); }
    Server server;
};

// Waits for a condition that the server's background jobs make true.
template <typename Condition>
inline bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(90)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

inline std::string selfieBytes(int i) {
    cv::Mat m = server::testing::testPattern(200 + i, 240);
    cv::circle(m, {100, 110}, 60, cv::Scalar(150, 180, 220), cv::FILLED);
    return server::testing::encoded(m, ".jpg");
}

} // namespace server::testing::serverSupport
