// cloud_bench [--server URL] [--listeners N] [--rounds N]
// Starts lumo-server on a free loopback port (unless --server is given), opens N document
// listeners (64 by default) and measures, on the client's main queue, the time from starting a
// write to receiving the snapshot that shows it; then the document writes per second.
#include "ServerProcess.h"

#include "Cloud/HttpCloud.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace cloud;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    std::string url;
    int listenerCount = 64, rounds = 1000;
    // Options come as name and value pairs: an unknown name is skipped with its value, and a last
    // name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--server")
            url = argv[i + 1];
        else if (arg == "--listeners")
            listenerCount = std::atoi(argv[i + 1]);
        else if (arg == "--rounds")
            rounds = std::atoi(argv[i + 1]);
    }
    auto queue = std::make_shared<kit::RunLoopMainQueue>();
    kit::MainQueue::setMain(queue);
    // Declared before the server and the client, so it is destroyed after both and their files
    // keep their folder while they run.
    cloudtest::TemporaryDirectory folder;
    std::unique_ptr<cloudtest::ServerProcess> server;
    if (url.empty()) {
        server = std::make_unique<cloudtest::ServerProcess>(folder.path() / "server");
        url = server->baseURL();
    }
    HttpCloud::Options options;
    options.sessionFile = folder.path() / "client" / "session.json";
    HttpCloud client(url, options);
    std::optional<Result<User>> user;
    client.signInAnonymously([&](Result<User> r) { user = r; });
    // The wait comes first in the test: the optional is read only once the callback has filled it.
    if (!queue->runUntil([&] { return user.has_value(); }, 10) || !user->ok()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const std::string models = "userModels/" + user->value().uid + "/models/";

    // Listener latency.
    std::vector<std::int64_t> seen(static_cast<std::size_t>(listenerCount), -1);
    std::vector<ListenerRegistration> registrations;
    for (int i = 0; i < listenerCount; ++i) {
        // `i` is captured by value because the loop changes it; `seen` already has its full size,
        // so its elements never move.
        registrations.push_back(
            client.addDocumentListener(models + "m" + std::to_string(i), [&, i](Result<DocumentSnapshot> r) {
                // A document that does not exist yet counts as round 0, which tells a started
                // listener from a silent one (-1). Real rounds begin at 1, so neither can pass for
                // a write. An error leaves the slot as it was.
                if (r.ok()) seen[static_cast<std::size_t>(i)] = r->exists ? r->integer("round") : 0;
            }));
    }
    if (!queue->runUntil([&] { return std::all_of(seen.begin(), seen.end(), [](auto v) { return v >= 0; }); },
                         30)) {
        std::fprintf(stderr, "listeners did not start\n");
        return 1;
    }
    std::vector<double> latencies;
    int failedWrites = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Writes go round the documents: with 64 listeners, round 1 writes m1, round 64 m0 and
        // round 65 m1 again.
        auto index = static_cast<std::size_t>(round % listenerCount);
        bool acknowledged = false;
        auto start = Clock::now();
        client.setDocument(models + "m" + std::to_string(index), {{"round", round}},
                           [&](std::optional<Error> e) {
                               acknowledged = true;
                               if (e) ++failedWrites;
                           });
        // The clock stops at the snapshot carrying this round's number, whether or not the write
        // has been acknowledged by then.
        if (!queue->runUntil([&] { return seen[index] == round; }, 10)) {
            std::fprintf(stderr, "round %d: no snapshot\n", round);
            return 1;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The acknowledgement is awaited after the latency is stored, so its time is not counted.
        queue->runUntil([&] { return acknowledged; }, 10);
    }
    std::printf("listener latency, %d listeners, %d writes: median %.3f ms, p99 %.3f ms, max %.3f ms, failed "
                "writes %d\n",
                listenerCount, rounds, percentile(latencies, 0.5), percentile(latencies, 0.99),
                percentile(latencies, 1.0), failedWrites);

    // Write throughput: one at a time, then 16 in flight.
    for (int inFlight : {1, 16}) {
        int done = 0, failed = 0, started = 0;
        const int total = 2000;
        auto start = Clock::now();
        // Each completion starts the next write, so the first `inFlight` calls become that many
        // chains, which end once 2000 writes have started. It is a std::function because the
        // callback has to call it by name.
        std::function<void()> next = [&] {
            int n = started++;
            client.setDocument(models + "w" + std::to_string(n % 256), {{"n", n}},
                               [&](std::optional<Error> e) {
                                   ++done;
                                   if (e) ++failed;
                                   if (started < total) next();
                               });
        };
        for (int i = 0; i < inFlight; ++i)
            next();
        // Failed writes count as done too, so they do not hold up the end; the rate is taken from
        // the writes completed, even if the time limit ends the wait.
        queue->runUntil([&] { return done == total; }, 120);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("document writes, %2d in flight: %.0f per second (%d writes, %d failed)\n", inFlight,
                    done / seconds, done, failed);
    }
    // The listeners stay open during the throughput runs, but those write the "w" documents, which
    // none of them watches.
    for (auto& r : registrations)
        r.remove();
    return 0;
}
