// lumo-server: lumo-server --data DIR --port N [--bind 127.0.0.1] [--config FILE] [--public-url URL]
//              [--training-seconds S] [--pack-seconds S]
//              [--renderer procedural|sketch|sdapi] [--renderer-url URL] [--renderer-fallback procedural|none]
//              [--check-renderer]
#include "Cloud/Json.h"
#include "Server/Server.h"

#ifdef LUMO_SERVER_GENERATION
#include "Server/generation/Generation.h"
#include "Server/generation/RendererFactory.h"
#endif

#include <csignal>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

int usage(const std::string& problem) {
    std::cerr
        << "lumo-server: " << problem << "\n"
        << "usage: lumo-server --data DIR --port N [--bind ADDRESS] [--config FILE] [--public-url URL]\n"
              << "                   [--training-seconds S] [--pack-seconds S]\n"
              << "                   [--renderer procedural|sketch|sdapi] [--renderer-url URL]\n"
              << "                   [--renderer-fallback procedural|none] [--check-renderer]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    server::ServerOptions options;
    bool havePort = false;
    std::string configFile;
    // The renderer settings: the environment (for a server the app starts), then the
    // configuration file, then the command line.
    std::optional<std::string> renderer, rendererURL, rendererFallback;
    bool checkRenderer = false;
    for (auto [name, slot] : {std::pair{"LUMO_RENDERER", &options.renderer}, std::pair{"LUMO_RENDERER_URL", &options.rendererURL},
                              std::pair{"LUMO_RENDERER_FALLBACK", &options.rendererFallback}})
        if (const char* value = std::getenv(name); value && *value) *slot = value;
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
        } else if (arg == "--renderer" && value(text)) {
            renderer = text;
        } else if (arg == "--renderer-url" && value(text)) {
            rendererURL = text;
        } else if (arg == "--renderer-fallback" && value(text)) {
            rendererFallback = text;
        } else if (arg == "--check-renderer") {
            checkRenderer = true;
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
    if (!checkRenderer && options.dataFolder.empty()) return usage("--data is required");
    if (!checkRenderer && !havePort) return usage("--port is required");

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
        // The renderer's settings are the server's own, not configuration for the app to read.
        for (auto [key, slot] : {std::pair{"renderer", &options.renderer}, std::pair{"rendererURL", &options.rendererURL},
                                 std::pair{"rendererFallback", &options.rendererFallback}}) {
            auto found = options.config.find(key);
            if (found == options.config.end()) continue;
            if (!found->second.isString()) return usage(configFile + ": \"" + key + "\" must be a text");
            *slot = found->second.asString();
            options.config.erase(found);
        }
    }
    if (renderer) options.renderer = *renderer;
    if (rendererURL) options.rendererURL = *rendererURL;
    if (rendererFallback) options.rendererFallback = *rendererFallback;
#ifdef LUMO_SERVER_GENERATION
    {
        std::string error;
        generation.renderer = server::generation::makeRenderer(
            {options.renderer, options.rendererURL, options.rendererFallback}, &error);
        if (!generation.renderer) return usage(error);
        if (checkRenderer) {
            auto health = generation.renderer->check();
            std::printf("%s: %s\n", generation.renderer->name().c_str(), health.message.c_str());
            return health.ok ? 0 : 1;
        }
    }
#else
    if (checkRenderer) return usage("this lumo-server has no generation functions");
#endif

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
#ifdef LUMO_SERVER_GENERATION
        // After the first line, which names the port for whoever started us.
        auto health = generation.renderer->check();
        std::printf("Renderer: %s (%s)\n", generation.renderer->name().c_str(), health.message.c_str());
        if (!health.ok) std::printf("Picture requests fail until the engine answers.\n");
        std::fflush(stdout);
#endif
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "lumo-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
