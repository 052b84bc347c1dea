// lumo-server exposed to many clients, two figures, each next to its yardstick in the same run:
// - SlowReaders: the server's resident memory with 20 clients that ask for a 32 MiB object and read
//   nothing, against 20 × 32 MiB (what holding each download whole would cost); goal ≤ 20 MiB.
// - FairVideo: a second user's video (50 ms of work) from request to done while one user has 200
//   packs (200 ms each) queued, against the same video on an idle server; goal ≤ 2×.
//   ./bench/server/server_limits_bench --benchmark_counters_tabular=true
#include "RawHttp.h"
#include "Server/JobQueue.h"
#include "Server/Server.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

using namespace servertest;
using Clock = std::chrono::steady_clock;

namespace {

double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

void BM_SlowReaders(benchmark::State& state) {
    constexpr int readers = 20;
    constexpr std::size_t size = 32u << 20;
    for (auto _ : state) {
        Folder folder;
        server::ServerOptions options;
        options.dataFolder = folder.path;
        server::Server server(options);
        server.start();
        auto user =
            nlohmann::json::parse(request(server.port(), "POST", "/v1/accounts:signInAnonymously").body);
        std::string uid = user["uid"], token = user["token"];
        auto put = request(server.port(), "PUT", "/v1/storage/" + uid + "/v.mp4", token,
                           std::string(size, 'v'), "video/mp4");
        std::string url = nlohmann::json::parse(put.body)["downloadURL"];
        std::string target = url.substr(url.find("/v1/"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double before = residentMiB();
        std::vector<std::unique_ptr<Connection>> clients;
        for (int i = 0; i < readers; ++i) {
            clients.push_back(std::make_unique<Connection>(server.port()));
            clients.back()->send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        }
        // Long enough for the server to have sent all it can into the sockets.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double after = residentMiB();
        state.counters["rss_growth_MiB"] = after - before;
        state.counters["whole_files_MiB"] = readers * double(size) / (1 << 20);
        clients.clear();
        server.stop();
    }
}
BENCHMARK(BM_SlowReaders)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time from enqueueing one video of "viewer" to its end, with `packs` packs of "flooder" queued first.
double videoLatency(int packs) {
    Folder folder;
    server::ServerOptions options;
    options.dataFolder = folder.path;
    server::Server server(options);
    std::mutex mutex;
    std::condition_variable done;
    bool videoDone = false;
    std::atomic<bool> stopping{false};
    server.jobs().addHandler("pack", [&](const cloud::Value&) {
        if (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    server.jobs().addHandler("video", [&](const cloud::Value&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex);
        videoDone = true;
        done.notify_all();
    });
    server.start();
    for (int i = 0; i < packs; ++i)
        server.jobs().enqueue("pack", cloud::Value::Map{{"uid", "flooder"}, {"n", i}});
    // The flood is under way before the video comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(packs ? 500 : 0));
    auto start = Clock::now();
    server.jobs().enqueue("video", cloud::Value::Map{{"uid", "viewer"}});
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::minutes(2), [&] { return videoDone; });
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lock.unlock();
    stopping = true;
    server.stop();
    return seconds;
}

void BM_FairVideo(benchmark::State& state) {
    for (auto _ : state) {
        double idle = videoLatency(0);
        double flooded = videoLatency(200);
        state.counters["idle_ms"] = idle * 1000;
        state.counters["flooded_ms"] = flooded * 1000;
        state.counters["ratio"] = flooded / idle;
    }
}
BENCHMARK(BM_FairVideo)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
