// lumo-server: lumo-server --data DIR --port N [--bind 127.0.0.1] [--config FILE] [--public-url URL]
//              [--training-seconds S] [--pack-seconds S]
#include "Cloud/Json.h"
#include "Server/Server.h"

#ifdef LUMO_SERVER_GENERATION
#include "Server/generation/Generation.h"
#endif

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int usage(const std::string& problem) {
    std::cerr
        << "lumo-server: " << problem << "\n"
        << "usage: lumo-server --data DIR --port N [--bind ADDRESS] [--config FILE] [--public-url URL]\n"
              << "                   [--training-seconds S] [--pack-seconds S]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    server::ServerOptions options;
    bool havePort = false;
    std::string configFile;
#ifdef LUMO_SERVER_GENERATION
    auto generation = server::generation::GenerationOptions::fromEnvironment();
#endif
    auto seconds = [](const std::string& text, double& out) {
        try {
            std::size_t used = 0;
            double value = std::stod(text, &used);
            if (used != text.size() || !(value >= 0) || value > 86400) return false;
            out = value;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--data" && value(text)) {
            options.dataFolder = text;
        } else if (arg == "--port" && value(text)) {
            try {
                std::size_t used = 0;
                int port = std::stoi(text, &used);
                if (used != text.size() || port < 0 || port > 65535) return usage("invalid port " + text);
                options.port = static_cast<unsigned short>(port);
                havePort = true;
            } catch (const std::exception&) {
                return usage("invalid port " + text);
            }
        } else if (arg == "--bind" && value(text)) {
            options.bindAddress = text;
        } else if (arg == "--config" && value(text)) {
            configFile = text;
        } else if (arg == "--public-url" && value(text)) {
            options.publicURL = text;
#ifdef LUMO_SERVER_GENERATION
        } else if (arg == "--training-seconds" && value(text)) {
            if (!seconds(text, generation.trainingSeconds)) return usage("invalid --training-seconds " + text);
        } else if (arg == "--pack-seconds" && value(text)) {
            if (!seconds(text, generation.packSeconds)) return usage("invalid --pack-seconds " + text);
#endif
        } else {
            return usage("unexpected argument " + arg);
        }
    }
    if (options.dataFolder.empty()) return usage("--data is required");
    if (!havePort) return usage("--port is required");

    if (!configFile.empty()) {
        std::ifstream in(configFile);
        if (!in) return usage("cannot read " + configFile);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto config = cloud::json::parseValue(text.str(), &error);
        if (!config || !config->isMap())
            return usage(configFile + " must hold a JSON object" + (error.empty() ? "" : ": " + error));
        options.config = config->asMap();
    }

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        server::Server server(options);
#ifdef LUMO_SERVER_GENERATION
        server::generation::install(server, generation);
#endif
        server.start();
        std::printf("lumo-server listening on %s:%u\n", server.address().c_str(), server.port());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "lumo-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
