// lumo-server over loopback: document writes per second, and listener latency from a write to the
// snapshot arriving at each of 64 open streams (median and 99th percentile).
//   ./bench/server/server_bench --benchmark_counters_tabular=true
#include "RawHttp.h"
#include "Server/Server.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace servertest;
using Clock = std::chrono::steady_clock;

namespace {

// A throwaway server with one signed-in anonymous account. A benchmark makes its own, so documents
// from one run cannot slow or alter the next.
struct Fixture {
    std::filesystem::path folder;
    std::unique_ptr<server::Server> server;
    std::string uid, token;

    Fixture() {
        // mkdtemp replaces the XXXXXX in the buffer it is given, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        server::ServerOptions options;
        options.dataFolder = folder;
        server = std::make_unique<server::Server>(options);
        server->start();
        // Signing in goes over HTTP to the server's own port, so it has to come after start().
        auto json =
            nlohmann::json::parse(request(server->port(), "POST", "/v1/accounts:signInAnonymously").body);
        uid = json["uid"];
        token = json["token"];
    }
    ~Fixture() {
        server->stop();
        // The server object goes before its data folder does, so it cannot still hold or write
        // files while they are being deleted.
        server.reset();
        std::filesystem::remove_all(folder);
    }
};

// Builds the whole request as raw text. Content-Length is taken from the finished body, so the
// body must be complete before the header is put together; n = 7 gives a status of 7.
std::string put(const std::string& path, const std::string& token, int n) {
    std::string body =
        R"({"fields":{"status":)" + std::to_string(n) + R"(,"packDate":"2024-03-05 14:07:09 +0000"}})";
    return "PUT /v1/documents/" + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void BM_DocumentWrites(benchmark::State& state) {
    Fixture f;
    Connection c(f.server->port());
    int n = 0;
    for (auto _ : state) {
        // The writes cycle over 100 documents: n = 0 to 99 go to m0 to m99, and n = 100 writes m0
        // again.
        c.send(put("userModels/" + f.uid + "/models/m" + std::to_string(n % 100), f.token, n));
        // The reply is read before the next send, so one write is in flight at a time and the rate
        // includes the round trip.
        if (c.readReply().status != 200) state.SkipWithError("write failed");
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is used because the CPU time of this thread would leave out its waits for
// replies.
BENCHMARK(BM_DocumentWrites)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ListenerLatency(benchmark::State& state) {
    const int listeners = static_cast<int>(state.range(0));
    Fixture f;
    const std::string doc = "userModels/" + f.uid + "/models/m/packs/p";
    std::vector<std::unique_ptr<Connection>> streams;
    for (int i = 0; i < listeners; ++i) {
        auto c = std::make_unique<Connection>(f.server->port());
        c->send(buildRequest("GET", "/v1/listen?document=" + doc, f.token, ""));
        // One event is taken from each stream before timing starts, so that it is not mistaken for
        // the answer to the first write.
        if (c->readReply().status != 200 || c->nextEvent().empty())
            return state.SkipWithError("listen failed");
        streams.push_back(std::move(c));
    }
    Connection writer(f.server->port());
    std::vector<double> samples;
    int failures = 0, n = 0;
    for (auto _ : state) {
        auto started = Clock::now();
        writer.send(put(doc, f.token, ++n));
        for (auto& s : streams) {
            // A stream silent for five seconds counts as a failure and adds no sample, so it does
            // not distort the percentiles.
            if (s->nextEvent(std::chrono::seconds(5)).empty()) {
                ++failures;
                continue;
            }
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
        }
        // The write's own reply is read last to keep it out of the samples, but it must be read
        // each round or the next round would get a stale one.
        if (writer.readReply().status != 200) ++failures;
    }
    // Streams are drained in order, so each sample is an upper bound for that listener.
    std::sort(samples.begin(), samples.end());
    // Needs sorted samples. The index is rounded down: of 64 samples, 0.5 picks index 31 and 0.99
    // picks index 62.
    auto at = [&](double q) {
        return samples.empty() ? 0 : samples[static_cast<std::size_t>(q * (samples.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["failures"] = failures;
}
BENCHMARK(BM_ListenerLatency)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
