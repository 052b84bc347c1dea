// Several servers on PostgreSQL and S3-compatible storage, each figure next to its yardstick in the
// same run (bench/server/scale-out.sh starts the engines and runs this):
// - listener: a write through server A until each of 64 listeners on server B has the new state
//   (p50, p99 of 300 writes); beside it the same on one server with SQLite.
// - claims: jobs claimed and finished per second by 1 and by 3 servers' workers on one database
//   (each job must start once); beside it one SQLite server.
// - objects: PUT and GET of 64 MiB through lumo-server (S3 behind it) against the same straight to
//   the S3 endpoint with a signed request; the ratio should be ≥ 0.8.
// - memory: one server's resident memory for 1,000 listener streams, PostgreSQL against SQLite.
// Usage: server_scale_out_bench POSTGRES_MAINTENANCE_URL S3_ENDPOINT REGION ACCESS_KEY SECRET_KEY
#include "RawHttp.h"
#include "Server/Documents.h"
#include "Server/ObjectStore.h"
#include "Server/PostgresStore.h"
#include "Server/Server.h"
#include "Server/SqliteStore.h"
#include "Server/Store.h"

#include <curl/curl.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// The five command-line arguments, set once in main before the first cluster, store or transfer is
// made and only read afterwards. freshDatabase, Cluster and transfer take their connection details
// from here and not from parameters, so a call made before main has filled them would work with
// empty strings.
std::string postgres, endpoint, region, accessKey, secretKey;

// Takes the number after "VmRSS:" in the Linux status file, which is in kB; stod skips the leading
// blanks and stops at the unit, so 204800 kB gives 200.0. Servers and benchmark clients run in
// this one process, so the figure covers both sides. Without such a line the answer is 0.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The prefix plus ten characters, each from 36 lower-case letters and digits. Lower case matters:
// freshDatabase puts the name unquoted into SQL, where PostgreSQL folds capitals, while the URL
// keeps them as written. Bucket names must be lower case as well. The generator is seeded once per
// process and has no lock, so call this from one thread.
std::string randomName(const std::string& prefix) {
    static std::mt19937 random(std::random_device{}());
    std::string name = prefix;
    for (int i = 0; i < 10; ++i)
        name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    return name;
}

// Owns a temporary directory from construction to destruction. Lists of these hold unique_ptr, so
// a growing vector moves pointers; a copied Folder would delete the directory while the other
// still used it.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp writes the unique name over the six X characters in place, so it needs a
        // modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// A fresh database on the engine; its URL.
std::string freshDatabase() {
    // CREATE DATABASE has to be sent over a connection to a database that already exists, here the
    // maintenance one.
    PGconn* admin = PQconnectdb(postgres.c_str());
    std::string name = randomName("lumo_bench_");
    PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
    PQfinish(admin);
    // Swaps whatever follows the last slash for the new name, so a URL ending in "/postgres" ends
    // in "/lumo_bench_" and ten random characters, with user, host and port kept.
    return postgres.substr(0, postgres.rfind('/') + 1) + name;
}

// Servers sharing one engine pair (or, with an empty URL, one SQLite server of its own).
struct Cluster {
    // Declared before the servers because members are destroyed in reverse order: the servers go
    // first, and only then are the directories they work in deleted.
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<server::Server>> servers;
    Cluster(int count, bool shared, int jobWorkers = 2) {
        // Made once, outside the loop, so that with `shared` every server of the cluster gets the
        // same database and bucket. Each still has a data folder of its own.
        const std::string database = shared ? freshDatabase() : std::string();
        const std::string bucket = randomName("lumo-bench-");
        for (int i = 0; i < count; ++i) {
            folders.push_back(std::make_unique<Folder>());
            server::ServerOptions options;
            options.dataFolder = folders.back()->path;
            options.jobWorkers = jobWorkers;
            // Both limits must stay above the 1,000 streams that memoryForStreams opens, and the
            // per-user limit counts too because one user opens them all.
            options.maxStreams = 4096;
            options.maxStreamsPerUser = 4096;
            // 128 MiB leaves room for the 64 MiB upload in main.
            options.maxUploadBody = std::size_t(128) << 20;
            if (shared) {
                options.store = database;
                // The access keys are not part of this string; main puts them into the AWS
                // environment variables before it builds a cluster.
                options.objects = "s3://" + bucket + "?endpoint=" + endpoint + "&region=" + region;
                // Nothing here connects to this address. main replaces everything before "/v1/" in
                // a download URL with the server's real port before using it.
                options.publicURL = "http://127.0.0.1:1";
            }
            servers.push_back(std::make_unique<server::Server>(options));
            servers.back()->start();
        }
    }
    ~Cluster() {
        for (auto& s : servers)
            s->stop();
    }
};

struct Percentiles {
    double p50 = 0, p99 = 0;
};

// Sorts its own copy and picks by rank without interpolating. With 300 samples p50 is index 150
// and p99 index 297, which leaves two slower samples above it. The min keeps a q of 1 inside the
// list. There must be at least one value.
Percentiles percentiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[std::min(values.size() - 1, std::size_t(q * values.size()))]; };
    return {at(0.50), at(0.99)};
}

// Write through `writer`, wait until every listener on `reader` has seen it.
Percentiles listenerLatency(server::Server& writer, server::Server& reader) {
    constexpr int listeners = 64, writes = 300;
    const auto path = *cloud::Path::parse("benchmarks/latency");
    std::mutex mutex;
    std::condition_variable seen;
    // One slot per listener with the newest n it has seen, guarded by the mutex. It starts at -1,
    // below the first write's 0, so no listener counts as up to date before it has been told.
    std::vector<long long> latest(listeners, -1);
    std::vector<server::Documents::ListenerId> ids;
    for (int i = 0; i < listeners; ++i)
        ids.push_back(
            reader.documents().listen(path, [&, i](const std::vector<cloud::DocumentSnapshot>& docs) {
                if (docs.empty()) return;
                std::lock_guard lock(mutex);
                latest[i] = docs.front().field("n").asInteger(-1);
                seen.notify_all();
            }));
    std::vector<double> samples;
    for (int n = 0; n < writes; ++n) {
        // The clock starts before the write, so a sample includes the time of set itself as well
        // as the delivery to the slowest listener.
        auto start = Clock::now();
        writer.documents().set(path, cloud::Fields{{"n", cloud::Value(static_cast<long long>(n))}});
        std::unique_lock lock(mutex);
        // The condition is tested before the first sleep, so callbacks that ran between set and
        // the lock are not missed. After 10 seconds the wait ends anyway and the sample goes in at
        // about 10,000 ms.
        seen.wait_for(lock, std::chrono::seconds(10), [&] {
            // At least n, not exactly n, so a listener does not have to report each value
            // separately.
            return std::all_of(latest.begin(), latest.end(), [&](long long v) { return v >= n; });
        });
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The callbacks refer to the mutex, the condition and the slots in this stack frame, so they
    // are removed before it ends.
    for (auto id : ids)
        reader.documents().removeListener(id);
    return percentiles(samples);
}

// Claims and finishes `jobs` jobs with two workers on each of `stores` (as that many servers would),
// straight on the store (no handler runs); answers jobs per second and whether a job was started twice.
std::pair<double, bool> claimRate(std::vector<std::unique_ptr<server::Store>>& stores, int jobs) {
    // All jobs are queued through the first store before the clock starts, so adding them is not
    // timed. The other stores see them only if they share its database.
    for (int i = 0; i < jobs; ++i)
        stores.front()->addJob("bench.noop",
                               cloud::Value::Map{{"n", cloud::Value(static_cast<long long>(i))}}, 0);
    std::mutex mutex;
    // A multiset keeps repeated ids, which is what lets the comparison at the end notice a job
    // started twice.
    std::multiset<std::int64_t> started;
    std::atomic<int> finished{0};
    auto start = Clock::now();
    std::vector<std::thread> workers;
    for (auto& store : stores)
        for (int w = 0; w < 2; ++w)
            workers.emplace_back([&, store = store.get()] {
                int idle = 0;
                // A worker leaves when enough jobs are finished or after 1,000 empty claims in a
                // row. Without the second limit, a job that never finishes would keep the workers
                // spinning for ever.
                while (finished.load() < jobs && idle < 1000) {
                    auto job = store->claimNextJob(1e12, 0, 60);
                    if (!job) {
                        ++idle; // the rest is held by other workers
                        std::this_thread::yield();
                        continue;
                    }
                    idle = 0;
                    store->finishJob(job->id, true, "");
                    {
                        std::lock_guard lock(mutex);
                        started.insert(job->id);
                    }
                    ++finished;
                }
            });
    for (auto& t : workers)
        t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::set<std::int64_t> distinct(started.begin(), started.end());
    // True if an id was recorded twice or the count is off. Say one job of 2,000 is started twice
    // and another never: finished still reaches 2,000, but there are only 1,999 distinct ids, so
    // the flag is set.
    return {finished.load() / seconds, distinct.size() != started.size() || finished.load() != jobs};
}

// libcurl aborts a transfer when its write callback returns fewer bytes than it was handed, so
// this claims them all and keeps none.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The read position of one upload. The bytes are borrowed and must outlive the transfer.
struct Upload {
    const std::string* bytes;
    std::size_t at = 0;
};
// Copies the next piece, as much as fits in libcurl's buffer or is left, and moves the position
// on. Once everything is sent it returns 0, which libcurl takes as the end of the body.
std::size_t feed(char* out, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    std::size_t n = std::min(size * count, upload->bytes->size() - upload->at);
    std::memcpy(out, upload->bytes->data() + upload->at, n);
    upload->at += n;
    return n;
}

// Seconds for one PUT (streamed) of `bytes`, or one GET when `put` is false, at `url`; signed for
// S3 when `sign`.
double transfer(bool put, const std::string& url, const std::string& bytes, bool sign,
                const std::string& token = {}) {
    auto run = [&](bool put) {
        // A new handle for each transfer, so the time measured includes opening the connection,
        // for the server and for S3 alike.
        CURL* curl = curl_easy_init();
        curl_slist* headers = nullptr;
        // Leaves the body out of the signature, so the 64 MiB need not be hashed before they are
        // streamed.
        if (sign) headers = curl_slist_append(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
        if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        std::string sigv4 = "aws:amz:" + region + ":s3", credentials = accessKey + ":" + secretKey;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (sign) {
            curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4.c_str());
            curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
        }
        Upload upload{&bytes};
        if (put) {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, feed);
            curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
            // With the size known, libcurl sends a Content-Length and not a chunked body.
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        auto start = Clock::now();
        CURLcode code = curl_easy_perform(curl);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A failure is only reported on stderr; the elapsed time is returned all the same, so read
        // the printed rates together with these messages.
        if (code != CURLE_OK || status >= 300)
            std::fprintf(stderr, "%s %s: curl %d, HTTP %ld\n", put ? "PUT" : "GET", url.c_str(), code,
                         status);
        // libcurl does not copy the header list, so it may be freed only after the transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return seconds;
    };
    return run(put);
}

// Resident memory added by `streams` open listener streams of one user on `server`.
double memoryForStreams(server::Server& server, int streams) {
    auto user = nlohmann::json::parse(
        servertest::request(server.port(), "POST", "/v1/accounts:signInAnonymously").body);
    const std::string uid = user["uid"], token = user["token"];
    servertest::request(server.port(), "PUT", "/v1/documents/userModels/" + uid + "/models/m", token,
                        R"({"fields":{"n":1}})");
    std::vector<std::unique_ptr<servertest::Connection>> open;
    // Taken after the sign-in and the document write, so that their memory is not counted as
    // growth.
    const double before = residentMiB();
    for (int i = 0; i < streams; ++i) {
        auto c = std::make_unique<servertest::Connection>(server.port());
        c->send("GET /v1/listen?document=userModels/" + uid +
                "/models/m HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n");
        // Waits for an event on each stream, up to 10 seconds, before opening the next, so the
        // later reading is not taken while streams are still being set up.
        c->nextEvent(std::chrono::seconds(10));
        open.push_back(std::move(c));
    }
    // Read while `open` still holds all the connections; they close when the function returns.
    // Their client side is part of the growth too.
    const double after = residentMiB();
    return after - before;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s POSTGRES_URL S3_ENDPOINT REGION ACCESS_KEY SECRET_KEY\n", argv[0]);
        return 2;
    }
    postgres = argv[1];
    endpoint = argv[2];
    region = argv[3];
    accessKey = argv[4];
    secretKey = argv[5];
    ::setenv("AWS_ACCESS_KEY_ID", accessKey.c_str(), 1);
    ::setenv("AWS_SECRET_ACCESS_KEY", secretKey.c_str(), 1);
    // Comes before any server or worker thread exists, as libcurl's global set-up is not
    // thread-safe in every build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Line buffering makes each result appear as soon as it is printed, even when the output goes
    // to a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    {
        Cluster one(1, false);
        auto local = listenerLatency(*one.servers[0], *one.servers[0]);
        Cluster two(2, true);
        auto across = listenerLatency(*two.servers[0], *two.servers[1]);
        std::printf("write -> 64 listeners on another server (PostgreSQL): p50 %.2f ms, p99 %.2f ms\n",
                    across.p50, across.p99);
        std::printf("write -> 64 listeners on the same server (SQLite):    p50 %.2f ms, p99 %.2f ms\n",
                    local.p50, local.p99);
    }
    {
        constexpr int jobs = 2000;
        auto stores = [](int count, bool shared) {
            std::vector<std::unique_ptr<server::Store>> out;
            // Static, so the directories of the SQLite files outlive the stores handed back to the
            // caller.
            static std::vector<std::unique_ptr<Folder>> folders;
            const std::string database = shared ? freshDatabase() : std::string();
            for (int i = 0; i < count; ++i) {
                if (shared) {
                    out.push_back(server::openPostgresStore(database));
                } else {
                    folders.push_back(std::make_unique<Folder>());
                    out.push_back(
                        std::make_unique<server::SqliteStore>(folders.back()->path / "lumo.sqlite"));
                }
            }
            return out;
        };
        auto sqlite = stores(1, false);
        auto [sqliteRate, sqliteTwice] = claimRate(sqlite, jobs);
        auto one = stores(1, true);
        auto [oneRate, oneTwice] = claimRate(one, jobs);
        auto three = stores(3, true);
        auto [threeRate, threeTwice] = claimRate(three, jobs);
        std::printf(
            "job claims (claim + finish, 2 workers per server): PostgreSQL 1 server %.0f/s%s, 3 servers "
            "%.0f/s%s; one SQLite server %.0f/s%s\n",
            oneRate, oneTwice ? " (a job started twice or not at all!)" : "", threeRate,
            threeTwice ? " (a job started twice or not at all!)" : "", sqliteRate, sqliteTwice ? " (!)" : "");
    }
    {
        const std::string bytes(64u << 20, 'x');
        Cluster one(1, true);
        auto& server = *one.servers[0];
        auto user = nlohmann::json::parse(
            servertest::request(server.port(), "POST", "/v1/accounts:signInAnonymously").body);
        const std::string uid = user["uid"], token = user["token"];
        const std::string bucket = randomName("lumo-bench-direct-");
        {
            CURL* curl = curl_easy_init(); // the bucket for the direct transfer
            std::string url = endpoint + "/" + bucket, sigv4 = "aws:amz:" + region + ":s3",
                        credentials = accessKey + ":" + secretKey;
            curl_slist* headers = curl_slist_append(nullptr, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4.c_str());
            curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_perform(curl);
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        }
        const std::string directURL = endpoint + "/" + bucket + "/big.bin";
        const std::string serverURL =
            "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/storage/" + uid + "/big.bin";
        // The PUT comes first because the GET below reads the object it stored. The same order
        // holds for the transfers through the server.
        double directPut = transfer(true, directURL, bytes, true);
        double directGet = transfer(false, directURL, {}, true);
        double serverPut = transfer(true, serverURL, bytes, false, token);
        // Downloaded as clients do: the download address with its token.
        double serverGet = 0;
        if (auto meta = server.storage().metadata(uid + "/big.bin")) {
            std::string url = server.storage().downloadURL(*meta);
            url.replace(0, url.find("/v1/"), "http://127.0.0.1:" + std::to_string(server.port()));
            serverGet = transfer(false, url, {}, false);
        }
        const double mib = 64.0;
        // The ratio divides seconds the other way round, which equals server speed over direct
        // speed: 0.4 s direct and 0.5 s through the server are 160 and 128 MiB/s, ratio 0.80.
        std::printf("64 MiB PUT: through lumo-server %.0f MiB/s, straight to S3 %.0f MiB/s (ratio %.2f)\n",
                    mib / serverPut, mib / directPut, directPut / serverPut);
        std::printf("64 MiB GET: through lumo-server %.0f MiB/s, straight to S3 %.0f MiB/s (ratio %.2f)\n",
                    mib / serverGet, mib / directGet, directGet / serverGet);
    }
    {
        // This cluster is still running while the PostgreSQL one is measured. Each figure is a
        // growth from its own starting point, so the memory already in use drops out.
        Cluster sqlite(1, false);
        double onSqlite = memoryForStreams(*sqlite.servers[0], 1000);
        Cluster shared(1, true);
        double onPostgres = memoryForStreams(*shared.servers[0], 1000);
        std::printf("1,000 listener streams: +%.1f MiB on PostgreSQL, +%.1f MiB on SQLite\n", onPostgres,
                    onSqlite);
    }
    curl_global_cleanup();
    return 0;
}
