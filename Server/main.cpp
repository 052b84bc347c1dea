// lumo-server: lumo-server --data DIR --port N [--bind 127.0.0.1] [--config FILE] [--public-url URL]
//              [--keep-port] [--recover] [--parent-pid PID] [--training-seconds S] [--pack-seconds S]
//              [--renderer procedural|sketch|sdapi] [--renderer-url URL] [--renderer-fallback
//              procedural|none]
//              [--check-renderer] [--limit NAME=VALUE ...] [--upscaler lanczos|network]
//              [--store postgresql://...] [--objects s3://...] [--job-lease-seconds S]
//
// Exit codes: 0 stopped by a signal, 1 could not run, 2 bad arguments, 3 the data folder is in use
// by another server, 4 the store cannot be read (start with --recover).
#include "Cloud/Json.h"
#include "Server/DataFolderLock.h"
#include "Server/Server.h"
#include "Server/ServerLimits.h"
#include "Server/Store.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#ifdef LUMO_SERVER_GENERATION
#include "Server/generation/Generation.h"
#include "Server/generation/RendererFactory.h"
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

int usage(const std::string& problem) {
    std::cerr
        << "lumo-server: " << problem << "\n"
        << "usage: lumo-server --data DIR --port N [--bind ADDRESS] [--config FILE] [--public-url URL]\n"
        << "                   [--keep-port] [--recover] [--parent-pid PID]\n"
        << "                   [--training-seconds S] [--pack-seconds S]\n"
        << "                   [--renderer procedural|sketch|sdapi] [--renderer-url URL]\n"
        << "                   [--renderer-fallback procedural|none] [--check-renderer]\n"
        << "                   [--limit NAME=VALUE ...] [--upscaler lanczos|network]\n"
        << "                   [--store postgresql://...] [--objects s3://...] [--job-lease-seconds S]\n";
    return 2;
}

#ifndef LUMO_VERSION
#define LUMO_VERSION "0"
#endif

// --help and --version, answered before anything else is read (the man page is made from them).
int information(const std::string& option) {
    if (option == "--version") {
        std::cout << "lumo-server " << LUMO_VERSION << "\n";
        return 0;
    }
    std::cout << "Usage: lumo-server --data DIR --port N [OPTIONS]\n"
              << "The generation backend of Lumo: accounts, documents, storage, configuration and the\n"
              << "picture, headshot and video functions, over HTTP. The first line of output names the\n"
              << "address it listens on.\n\n"
              << "Options:\n"
              << "  --data DIR             folder of the store (lumo.sqlite) and stored files\n"
              << "  --port N               port to listen on; 0 picks a free one\n"
              << "  --bind ADDRESS         address to listen on (default 127.0.0.1)\n"
              << "  --config FILE          JSON object: configuration served to the app, and the\n"
              << "                         server's own \"renderer\", \"rendererURL\", \"rendererFallback\"\n"
              << "  --public-url URL       the address clients reach this server by\n"
              << "  --keep-port            reuse the port of the last run when it is free\n"
              << "  --recover              set an unreadable store aside and start empty\n"
              << "  --parent-pid PID       end when that process ends (for the app that starts it)\n"
              << "  --training-seconds S   how long a headshot model takes to train\n"
              << "  --pack-seconds S       how long a headshot pack takes to render\n"
              << "  --renderer NAME        procedural (default), sketch or sdapi\n"
              << "  --renderer-url URL     address of the /sdapi/v1 engine for --renderer sdapi\n"
              << "  --renderer-fallback F  procedural or none: what stands in when the engine fails\n"
              << "  --check-renderer       ask the engine whether it answers, then exit (0 when it does)\n"
              << "  --limit NAME=VALUE     set one of the server's limits (repeatable; the names and\n"
              << "                         defaults are in the API guide; also \"limits\" in --config)\n"
              << "  --upscaler M           how \"upscale\" enlarges without an engine: lanczos (resampling\n"
              << "                         with sharpening, the default) or network (the learned enlarger,\n"
              << "                         slower); also \"upscaler\" in --config\n"
              << "  --store URL            keep the data in PostgreSQL (postgresql://USER@HOST:PORT/DB) so\n"
              << "                         several servers can share it; default: DIR/lumo.sqlite. Also\n"
              << "                         \"store\" in --config and LUMO_STORE\n"
              << "  --objects URL          keep the stored files in S3-compatible storage\n"
              << "                         (s3://BUCKET?endpoint=URL&region=R; keys from AWS_ACCESS_KEY_ID\n"
              << "                         and AWS_SECRET_ACCESS_KEY); default: DIR/objects. Also\n"
              << "                         \"objects\" in --config and LUMO_OBJECTS\n"
              << "  --job-lease-seconds S  how long a running job is held before another server may take\n"
              << "                         it up (renewed while it runs; default 60)\n"
              << "  --help                 show this help and exit\n"
              << "  --version              show the version and exit\n\n"
              << "Environment: LUMO_RENDERER, LUMO_RENDERER_URL, LUMO_RENDERER_FALLBACK, LUMO_UPSCALER,\n"
              << "LUMO_STORE, LUMO_OBJECTS (the config file wins over them, the command line over both).\n\n"
              << "Exit status: 0 stopped by a signal, 1 could not run, 2 bad arguments, 3 the data folder\n"
              << "is in use by another server, 4 the store cannot be read (start with --recover).\n";
    return 0;
}

// An orphan ends there and then: every acknowledged write is committed, and a job that is cut off
// runs again at the next start, so nothing is gained by a graceful stop, and an app starting again
// finds its folder free at once.
[[noreturn]] void endAsOrphan() {
    static constexpr char line[] = "lumo-server: the app that started it has ended; stopping\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(0);
}

// The app that started this server must not leave it behind, however the app ends. The kernel's
// parent-death signal comes when the app's thread that started us ends, which can be before the
// rest of the app (the signal thread then sees the same parent and asks for a graceful stop), so a
// thread waits for the whole app to end: on a pidfd of it, on the end of the stdin pipe the app
// holds, and by asking for the parent every 100 ms where neither is available.
void watchParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) endAsOrphan();
    struct stat in {};
    const bool pipe = ::fstat(STDIN_FILENO, &in) == 0 && S_ISFIFO(in.st_mode);
#ifdef SYS_pidfd_open
    const int app = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
#else
    const int app = -1;
#endif
    std::thread([parent, pipe, app] {
        char buffer[256];
        bool pipeOpen = pipe;
        while (true) {
            if (::getppid() != parent) endAsOrphan();
            pollfd fds[2];
            nfds_t count = 0;
            if (app >= 0) fds[count++] = {app, POLLIN, 0};
            if (pipeOpen) fds[count++] = {STDIN_FILENO, POLLIN, 0};
            if (::poll(fds, count, 100) <= 0) continue;
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                if (fds[i].fd == app) endAsOrphan();
                // Whatever the app writes is ignored; the end of the pipe means the app is gone.
                ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n == 0) endAsOrphan();
                if (n < 0 && errno != EINTR && errno != EAGAIN) pipeOpen = false;
            }
        }
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string option = argv[i]; option == "--help" || option == "--version")
            return information(option);
    server::ServerOptions options;
    bool havePort = false;
    std::string configFile;
    pid_t parent = 0;
    // The renderer settings: the environment (for a server the app starts), then the
    // configuration file, then the command line.
    std::optional<std::string> renderer, rendererURL, rendererFallback;
    bool checkRenderer = false;
    // --limit NAME=VALUE, applied after the configuration file's "limits" (the command line wins).
    std::vector<std::string> limitArguments;
    // How pictures are enlarged, with the same precedence.
    std::string upscaler = "lanczos";
    std::optional<std::string> upscalerArgument;
    if (const char* value = std::getenv("LUMO_UPSCALER"); value && *value) upscaler = value;
    for (auto [name, slot] :
         {std::pair{"LUMO_RENDERER", &options.renderer}, std::pair{"LUMO_RENDERER_URL", &options.rendererURL},
          std::pair{"LUMO_RENDERER_FALLBACK", &options.rendererFallback},
          std::pair{"LUMO_STORE", &options.store}, std::pair{"LUMO_OBJECTS", &options.objects}})
        if (const char* value = std::getenv(name); value && *value) *slot = value;
    // Where data and files live, with the same precedence.
    std::optional<std::string> storeArgument, objectsArgument;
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
        } else if (arg == "--keep-port") {
            options.keepPort = true;
        } else if (arg == "--recover") {
            options.recover = true;
        } else if (arg == "--parent-pid" && value(text)) {
            try {
                std::size_t used = 0;
                long pid = std::stol(text, &used);
                if (used != text.size() || pid <= 1) return usage("invalid --parent-pid " + text);
                parent = static_cast<pid_t>(pid);
            } catch (const std::exception&) {
                return usage("invalid --parent-pid " + text);
            }
        } else if (arg == "--renderer" && value(text)) {
            renderer = text;
        } else if (arg == "--renderer-url" && value(text)) {
            rendererURL = text;
        } else if (arg == "--renderer-fallback" && value(text)) {
            rendererFallback = text;
        } else if (arg == "--check-renderer") {
            checkRenderer = true;
        } else if (arg == "--limit" && value(text)) {
            limitArguments.push_back(text);
        } else if (arg == "--upscaler" && value(text)) {
            upscalerArgument = text;
        } else if (arg == "--store" && value(text)) {
            storeArgument = text;
        } else if (arg == "--objects" && value(text)) {
            objectsArgument = text;
        } else if (arg == "--job-lease-seconds" && value(text)) {
            if (!seconds(text, options.jobLeaseSeconds) || options.jobLeaseSeconds < 1)
                return usage("invalid --job-lease-seconds " + text);
#ifdef LUMO_SERVER_GENERATION
        } else if (arg == "--training-seconds" && value(text)) {
            if (!seconds(text, generation.trainingSeconds))
                return usage("invalid --training-seconds " + text);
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
        // The renderer's and storage settings are the server's own, not configuration for the app to read.
        for (auto [key, slot] :
             {std::pair{"renderer", &options.renderer}, std::pair{"rendererURL", &options.rendererURL},
              std::pair{"rendererFallback", &options.rendererFallback}, std::pair{"store", &options.store},
              std::pair{"objects", &options.objects}}) {
            auto found = options.config.find(key);
            if (found == options.config.end()) continue;
            if (!found->second.isString()) return usage(configFile + ": \"" + key + "\" must be a text");
            *slot = found->second.asString();
            options.config.erase(found);
        }
        if (auto found = options.config.find("upscaler"); found != options.config.end()) {
            if (!found->second.isString()) return usage(configFile + ": \"upscaler\" must be a text");
            upscaler = found->second.asString();
            options.config.erase(found);
        }
        // So are its limits.
        if (auto found = options.config.find("limits"); found != options.config.end()) {
            if (!found->second.isMap()) return usage(configFile + ": \"limits\" must be an object");
            for (const auto& [name, limit] : found->second.asMap())
                if (!server::setLimit(options, name, limit, &error)) return usage(configFile + ": " + error);
            options.config.erase(found);
        }
    }
    for (const auto& assignment : limitArguments) {
        std::string error;
        if (!server::setLimit(options, assignment, &error)) return usage(error);
    }
    if (storeArgument) options.store = *storeArgument;
    if (objectsArgument) options.objects = *objectsArgument;
    if (renderer) options.renderer = *renderer;
    if (rendererURL) options.rendererURL = *rendererURL;
    if (rendererFallback) options.rendererFallback = *rendererFallback;
    if (upscalerArgument) upscaler = *upscalerArgument;
#ifdef LUMO_SERVER_GENERATION
    auto method = server::Upscaler::parseMethod(upscaler);
    if (!method) return usage("unknown upscaler \"" + upscaler + "\" (lanczos or network)");
    generation.upscaler = *method;
    auto printUpscaler = [&] {
        std::printf("Upscaler: %s\n", server::Upscaler::describe(generation.upscaler).c_str());
    };
    {
        std::string error;
        generation.renderer = server::generation::makeRenderer(
            {options.renderer, options.rendererURL, options.rendererFallback}, &error);
        if (!generation.renderer) return usage(error);
        if (checkRenderer) {
            auto health = generation.renderer->check();
            std::printf("%s: %s\n", generation.renderer->name().c_str(), health.message.c_str());
            printUpscaler();
            return health.ok ? 0 : 1;
        }
    }
#else
    if (checkRenderer) return usage("this lumo-server has no generation functions");
#endif

    // Block the stop signals before any thread starts, so only the signal thread below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    if (parent > 0) watchParent(parent);
    // The signal is taken at once, even while the server is still starting (seeding its catalogue
    // can take a while). An orphan ends there and then; anything else asks the main thread for a
    // graceful stop, and the thread keeps taking signals so an app that ends during that stop still
    // ends its server at once.
    std::promise<void> stopAsked;
    auto stop = stopAsked.get_future();
    std::thread([signals, parent, asked = std::move(stopAsked)]() mutable {
        bool stopping = false;
        while (true) {
            int received = 0;
            if (sigwait(&signals, &received) != 0) continue;
            if (parent > 0 && ::getppid() != parent) endAsOrphan();
            if (!stopping) {
                stopping = true;
                asked.set_value();
            }
        }
    }).detach();

    try {
        server::Server server(options);
#ifdef LUMO_SERVER_GENERATION
        server::generation::install(server, generation);
#endif
        server.start();
        // One write: the announcement stays the first line, and the app that reads it sees whether
        // the store was set aside (it tells the person once) before it goes on.
        std::string announcement =
            "lumo-server listening on " + server.address() + ":" + std::to_string(server.port()) + "\n";
        if (const auto& recovered = server.recovered())
            announcement += "lumo-server recovered: the store could not be read (" + *recovered +
                            "); the server starts empty\n";
        std::fputs(announcement.c_str(), stdout);
        std::fflush(stdout);
#ifdef LUMO_SERVER_GENERATION
        // After the first line, which names the port for whoever started us.
        auto health = generation.renderer->check();
        std::printf("Renderer: %s (%s)\n", generation.renderer->name().c_str(), health.message.c_str());
        if (!health.ok) std::printf("Picture requests fail until the engine answers.\n");
        printUpscaler();
        std::fflush(stdout);
#endif
        stop.wait();
        // A graceful stop waits for a running render; past this limit the process just ends, which
        // loses nothing (every write is committed, a cut-off job runs again at the next start).
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(4));
            std::_Exit(0);
        }).detach();
        server.stop();
    } catch (const server::DataFolderInUse& e) {
        std::cerr << "lumo-server: " << e.what() << "\n";
        return 3;
    } catch (const server::DamagedStore& e) {
        std::cerr << "lumo-server: the store in " << options.dataFolder.string() << " cannot be read ("
                  << e.what() << "). Start with --recover to move it aside and start empty.\n";
        return 4;
    } catch (const std::exception& e) {
        std::cerr << "lumo-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
