// lumo-server's renderer settings, from the command line and the configuration file, checked
// against the fake engine with --check-renderer.
#include "FakeEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using server::testing::FakeEngine;

namespace {

// The exit code stays -1 when the command could not be started or did not exit normally, so it
// never looks like one of the codes the tests expect.
struct Run {
    int exitCode = -1;
    std::string output;
};

// The server with `arguments` (shell-quoted by the caller) and `environment` ("NAME=value …"),
// its output and exit code.
Run lumoServer(const std::string& arguments, const std::string& environment = "") {
    // An upscaler setting inherited from the tester's shell is removed first; `environment` comes
    // after it and can set the variable again. Standard error is merged because popen reads only
    // standard output.
    std::string command = "env -u LUMO_UPSCALER " + environment + " " + std::string(LUMO_BINARY_DIR) +
                          "/Server/lumo-server " + arguments + " 2>&1";
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 512> buffer{};
    // Reading to the end before pclose keeps the server from blocking on a full pipe.
    while (std::fgets(buffer.data(), int(buffer.size()), pipe))
        run.output += buffer.data();
    int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(RendererOptions, CheckRendererAsksTheEngineNamedOnTheCommandLineOrInTheConfigFile) {
    FakeEngine engine([](const FakeEngine::Request&) {
        return FakeEngine::Answer{200, R"({"progress":0,"eta_relative":0,"state":{"job_count":0}})"};
    });
    std::string url = "http://lumo:s3cret@" + engine.url().substr(7);

    auto up = lumoServer("--renderer sdapi --renderer-url '" + url + "' --check-renderer");
    EXPECT_EQ(up.exitCode, 0) << up.output;
    EXPECT_NE(up.output.find("is reachable"), std::string::npos) << up.output;
    // The password is part of the URL and must not be printed with it.
    EXPECT_EQ(up.output.find("s3cret"), std::string::npos) << up.output;

    auto config =
        std::filesystem::temp_directory_path() / ("lumo-renderer-" + std::to_string(::getpid()) + ".json");
    // The file is closed at the end of this statement, before the server reads it.
    std::ofstream(config) << R"({"onboarding_help_grow": true, "renderer": "sdapi", "rendererURL": ")" << url
                          << "\"}";
    auto fromFile = lumoServer("--config '" + config.string() + "' --check-renderer");
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.output;
    // One request from each of the two runs so far shows that both ways of naming the engine
    // really reached it.
    EXPECT_EQ(engine.requestsTo("/sdapi/v1/progress").size(), 2u);

    // The same configuration is used again, so only the engine's absence can turn exit code 0 into
    // 1.
    engine.stop();
    auto down = lumoServer("--config '" + config.string() + "' --check-renderer");
    EXPECT_EQ(down.exitCode, 1) << down.output;
    EXPECT_NE(down.output.find("not reachable"), std::string::npos) << down.output;
    std::filesystem::remove(config);

    // Unusable settings end with code 2 and the usage text, apart from the 1 of an engine that
    // does not answer: an unknown renderer, a missing address, a wrong scheme and an unknown
    // fallback.
    const char* refused[] = {
        "--renderer bogus --check-renderer", "--renderer sdapi --check-renderer",
        "--renderer sdapi --renderer-url ftp://x --check-renderer",
        "--renderer sdapi --renderer-url http://x --renderer-fallback maybe --check-renderer"};
    for (const char* arguments : refused) {
        auto run = lumoServer(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << arguments;
    }
}

TEST(RendererOptions, UpscalerComesFromTheEnvironmentThenTheConfigFileThenTheCommandLine) {
    auto config =
        std::filesystem::temp_directory_path() / ("lumo-upscaler-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config) << R"({"upscaler": "lanczos"})";
    const std::string file = " --config '" + config.string() + "'";
    // The first four rows add one source at a time, each overruling the one before: the default
    // lanczos, network from the environment, lanczos from the file, network from the command line.
    // The last row is refused.
    struct Case {
        std::string environment, arguments;
        int exitCode;
        std::string line;
    } cases[] = {
        {"", "", 0, "Upscaler: lanczos ("},
        {"LUMO_UPSCALER=network", "", 0, "Upscaler: network (x2 model loaded; x4 model loaded; "},
        {"LUMO_UPSCALER=network", file, 0, "Upscaler: lanczos ("},
        {"LUMO_UPSCALER=network", file + " --upscaler network", 0, "Upscaler: network ("},
        {"", "--upscaler bicubic", 2, "unknown upscaler \"bicubic\" (lanczos or network)"},
    };
    for (const auto& c : cases) {
        auto run = lumoServer(c.arguments + " --check-renderer", c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.environment << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << c.environment << c.arguments << "\n"
                                                              << run.output;
    }
    std::filesystem::remove(config);
}
