// The store's contract, on the SQLite file of one server and on the PostgreSQL database several
// servers share; then what only sharing brings: writers and job claimers on several servers at once,
// and changes that reach the other servers.
#include "PgTestSupport.h"
#include "TestServer.h"

#include "Server/Crypto.h"
#include "Server/Documents.h"
#include "Server/PgConnection.h"
#include "Server/PostgresStore.h"
#include "Server/SqliteStore.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace servertest;

namespace {

cloud::Path path(const std::string& text) {
    return *cloud::Path::parse(text);
}

enum class Engine { sqlite, postgres };

class StoreContract : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (GetParam() == Engine::postgres) {
            LUMO_FRESH_POSTGRES_OR_SKIP(fresh);
            url = fresh;
        }
    }
    // A store on the test's data, as one more server would open it.
    std::unique_ptr<server::Store> open() {
        if (GetParam() == Engine::sqlite)
            return std::make_unique<server::SqliteStore>(folder.path() / "lumo.sqlite");
        return server::openPostgresStore(url);
    }
    TemporaryFolder folder;
    std::string url;
};

TEST_P(StoreContract, DocumentsUsersObjectsAnalyticsAndCountersKeepWhatWasWritten) {
    auto store = open();
    // Byte order, as both stores sort; a subcollection is not part of its parent's collection.
    const cloud::Fields fields{
        {"n", cloud::Value(1.5)},
        {"text", cloud::Value("' OR 1=1 -- \"quoted\" é")},
        {"map", cloud::Value(cloud::Value::Map{{"list", cloud::Value::List{1, "two"}}})}};
    for (const char* p : {"c/b", "c/a", "c/B", "c/a/sub/x"})
        store->putDocument(path(p), fields);
    auto listed = store->collection(path("c"));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].path.string(), "c/B");
    EXPECT_EQ(listed[1].path.string(), "c/a");
    EXPECT_EQ(listed[2].path.string(), "c/b");
    EXPECT_EQ(store->document(path("c/a")).fields, fields);
    EXPECT_FALSE(store->document(path("c/none")).exists);

    // Conditional writes see what is there and write only what they decide.
    using Kind = server::DocumentDecision::Kind;
    bool sawMissing = false;
    EXPECT_EQ(store->changeDocument(path("c/new"),
                                    [&](const cloud::DocumentSnapshot& before) {
                                        sawMissing = !before.exists;
                                        return server::DocumentDecision{Kind::put, {{"v", cloud::Value(1)}}};
                                    }),
              Kind::put);
    EXPECT_TRUE(sawMissing);
    EXPECT_EQ(store->changeDocument(path("c/new"),
                                    [](const cloud::DocumentSnapshot&) {
                                        return server::DocumentDecision{Kind::keep, {{"v", cloud::Value(2)}}};
                                    }),
              Kind::keep);
    EXPECT_EQ(store->document(path("c/new")).integer("v"), 1);
    EXPECT_EQ(store->changeDocument(path("c/new"),
                                    [](const cloud::DocumentSnapshot&) {
                                        return server::DocumentDecision{Kind::remove, {}};
                                    }),
              Kind::remove);
    EXPECT_FALSE(store->document(path("c/new")).exists);
    EXPECT_TRUE(store->deleteDocument(path("c/b")));
    EXPECT_FALSE(store->deleteDocument(path("c/b")));

    store->addUser("u", "hash");
    EXPECT_EQ(store->userForTokenHash("hash"), "u");
    EXPECT_FALSE(store->userForTokenHash("' OR 1=1 --"));
    EXPECT_TRUE(store->hasUser("u"));
    EXPECT_THROW(store->addUser("other", "hash"), std::runtime_error) << "a token hash belongs to one user";

    store->putObject({"u/a.jpg", "image/jpeg", 10, "", "th", "g1"});
    store->putObject({"u/b.jpg", "image/jpeg", 5, "clear", "th2", "g2", true});
    store->putObject({"u_/c.jpg", "image/jpeg", 100, "", "th3", "g3"});
    EXPECT_EQ(store->storedBytes("u"), 15) << "a prefix, not a pattern";
    EXPECT_EQ(store->object("u/a.jpg")->generation, "g1");
    EXPECT_FALSE(store->object("u/a.jpg")->legacyToken);
    EXPECT_TRUE(store->object("u/b.jpg")->legacyToken);
    EXPECT_TRUE(store->deleteObject("u/a.jpg"));
    EXPECT_FALSE(store->object("u/a.jpg"));

    store->addEvent("u", "open", cloud::Value::Map{{"k", 1}});
    store->addEvent("u", "open", {});
    EXPECT_EQ(store->eventCount("u"), 2);
    store->setUserProperty("u", "plan", cloud::Value("pro"));
    EXPECT_EQ(store->userProperty("u", "plan"), cloud::Value("pro"));
    store->setUserProperty("u", "plan", cloud::Value());
    EXPECT_TRUE(store->userProperty("u", "plan").isNull());

    EXPECT_EQ(store->countHit("k", 3600, 2), 0.0);
    EXPECT_EQ(store->countHit("k", 3600, 2), 0.0);
    EXPECT_GE(store->countHit("k", 3600, 2), 1.0) << "the third hit in the window waits";
    EXPECT_EQ(store->countHit("other", 3600, 2), 0.0);

    store->setMeta("origin", "http://old");
    EXPECT_EQ(store->meta("origin"), "http://old");
    store->putDocument(path("c/pic"), {{"url", cloud::Value("http://old/v1/storage/u/b.jpg")},
                                       {"list", cloud::Value::List{"http://old/v1/storage/x", "keep"}}});
    EXPECT_EQ(store->rewriteStorageOrigin("http://old", "http://new:8080"), 1);
    EXPECT_EQ(store->document(path("c/pic")).string("url"), "http://new:8080/v1/storage/u/b.jpg");
    EXPECT_NO_THROW(store->ping());

    // Reopening runs no migration twice and keeps everything.
    const int version = store->schemaVersion();
    EXPECT_GT(version, 0);
    store.reset();
    store = open();
    EXPECT_EQ(store->schemaVersion(), version);
    EXPECT_EQ(store->document(path("c/a")).fields, fields);
    EXPECT_EQ(store->userForTokenHash("hash"), "u");
    EXPECT_EQ(store->meta("origin"), "http://old");
}

TEST_P(StoreContract, JobsTakeTurnsHoldLeasesAndCountTheQueue) {
    auto store = open();
    auto job = [&](const std::string& owner, double runAt = 0) {
        return store->addJob("render",
                             owner.empty() ? cloud::Value::Map{} : cloud::Value::Map{{"uid", owner}}, runAt);
    };
    const auto a1 = job("a"), a2 = job("a"), a3 = job("a"), b1 = job("b"), own = job(""),
               later = job("a", 5000);
    EXPECT_EQ(store->nextJobTime(), 0.0);
    EXPECT_EQ(store->queuedJobs("a"), 4);
    EXPECT_EQ(store->queuedJobs("a", "other"), 0);
    // b comes behind a's three only once: as many of each other owner as take their turn first.
    EXPECT_EQ(store->jobsAhead({"render"}, "b"), 1 + 2 + 1);
    EXPECT_EQ(store->jobsAhead({"other"}, "b"), 0);

    // Owners take turns; a's second job waits while a has one running (limit 1).
    std::vector<std::int64_t> order;
    for (int i = 0; i < 3; ++i) {
        auto claimed = store->claimNextJob(1000, 1, 60);
        ASSERT_TRUE(claimed);
        order.push_back(claimed->id);
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{a1, b1, own}));
    EXPECT_FALSE(store->claimNextJob(1000, 1, 60)) << "a has one running, b none left";
    EXPECT_EQ(store->runningJobs().size(), 3u);
    EXPECT_EQ(store->jobsAhead({"render"}, "c"), 3 + 1);

    // Finishing is idempotent and frees a's turn.
    store->finishJob(a1, true, "");
    store->finishJob(a1, true, "");
    EXPECT_EQ(store->jobState(a1), "done");
    auto next = store->claimNextJob(1000, 1, 60);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, a2);

    // A lease that runs out (its server died) makes the job due again, with one more attempt; a
    // renewed one holds.
    store->renewJobLeases({a2}, 2000);
    EXPECT_FALSE(store->claimNextJob(1050, 1, 60)) << "b1 and own hold leases until 1060, a2 until 2000";
    auto again = store->claimNextJob(1070, 1, 60);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, b1) << "b's turn is older than the server's own";
    EXPECT_EQ(again->attempts, 1) << "the attempts before this one";

    // A wait gives its attempt back and may replace the payload.
    store->rescheduleJob(a2, 0, false, "waiting", cloud::Value::Map{{"uid", "a"}, {"round", 1}});
    EXPECT_EQ(store->jobState(a2), "pending");
    std::optional<server::JobRecord> waited;
    for (int i = 0; i < 4 && !(waited && waited->id == a2); ++i)
        waited = store->claimNextJob(3000, 0, 60);
    ASSERT_TRUE(waited && waited->id == a2);
    EXPECT_EQ(waited->attempts, 0);
    EXPECT_EQ(waited->payload["round"].asInteger(), 1);
    for (auto id : {a2, a3, b1, own, later})
        store->finishJob(id, false, "gave up \xff");
    EXPECT_EQ(store->jobState(b1), "failed");
    EXPECT_EQ(store->pruneFinishedJobs(2), 4);
    EXPECT_EQ(store->jobCount(), 2);
    EXPECT_FALSE(store->nextJobTime());
}

TEST_P(StoreContract, DeletingAUserLeavesNothingOfItAndRefusesLateWork) {
    auto store = open();
    for (const char* uid : {"u1", "u1x", "U1"}) {
        const std::string id = uid;
        store->addUser(id, "token-" + id);
        store->putDocument(path("userModels/" + id), {{"name", cloud::Value(id)}});
        store->putDocument(path("userModels/" + id + "/items/i"), {{"n", cloud::Value(1)}});
        store->putDocument(path("userVideoId/v-" + id), {{"userId", cloud::Value(id)}});
        store->putObject({id + "/a.jpg", "image/jpeg", 10, "", "th-" + id, "g"});
        store->addEvent(id, "open", {});
        store->setUserProperty(id, "plan", cloud::Value("pro"));
        store->addJob("render", cloud::Value::Map{{"uid", id}}, 0);
        store->countHit("user:" + id, 3600, 10);
        store->countHit("user:" + id + ":uploads", 3600, 10);
    }
    auto running = store->claimNextJob(1e12, 0, 60);
    ASSERT_TRUE(running);

    auto removed = store->deleteUser("u1", {"userModels"});
    std::vector<std::string> documents;
    for (const auto& p : removed.documents)
        documents.push_back(p.string());
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(documents,
              (std::vector<std::string>{"userModels/u1", "userModels/u1/items/i", "userVideoId/v-u1"}));
    EXPECT_EQ(removed.objects, (std::vector<std::string>{"u1/a.jpg"}));
    EXPECT_TRUE(removed.account);
    EXPECT_TRUE(store->isDeletedUser("u1"));
    EXPECT_FALSE(store->hasUser("u1"));
    EXPECT_EQ(store->eventCount("u1"), 0);
    EXPECT_EQ(store->queuedJobs("u1"), 0);
    EXPECT_THROW(store->putObject({"u1/late.jpg", "image/jpeg", 1, "", "t", "g"}), server::UserGone);
    EXPECT_THROW(store->addJob("render", cloud::Value::Map{{"uid", "u1"}}, 0), server::UserGone);
    // Ids that only share a prefix, or differ in case, are other people.
    for (const char* other : {"u1x", "U1"}) {
        const std::string id = other;
        EXPECT_TRUE(store->hasUser(id)) << id;
        EXPECT_TRUE(store->document(path("userModels/" + id + "/items/i")).exists) << id;
        EXPECT_TRUE(store->document(path("userVideoId/v-" + id)).exists) << id;
        EXPECT_EQ(store->storedBytes(id), 10) << id;
        EXPECT_EQ(store->eventCount(id), 1) << id;
        EXPECT_EQ(store->queuedJobs(id), 1) << id;
        EXPECT_EQ(store->countHit("user:" + id, 3600, 2), 0.0) << id << ": its counter was kept";
        EXPECT_GE(store->countHit("user:" + id, 3600, 2), 1.0) << id;
    }
    EXPECT_EQ(store->countHit("user:u1", 3600, 1), 0.0) << "u1's counter went";
    // Nothing in any table still names u1 (the only "u1" left is the counter just counted again).
    for (const char* table : {"users", "documents", "objects", "analytics_events", "user_properties", "jobs",
                              "job_turns", "deleted_users"}) {
        auto rows = GetParam() == Engine::postgres
                        ? std::stoll(postgresQuery(
                                         url, std::string("SELECT COUNT(*) FROM ") + table +
                                                  " t WHERE t::text ~ '(^|[^A-Za-z0-9_])u1([^A-Za-z0-9_]|$)'")
                                         .at(0)
                                         .at(0))
                        : 0;
        EXPECT_EQ(rows, 0) << table;
    }
}

TEST_P(StoreContract, BuiltInDataIsWrittenOnceWhenSeveralServersStartTogether) {
    std::vector<std::pair<cloud::Path, cloud::Fields>> entries;
    for (int i = 0; i < 8; ++i)
        entries.emplace_back(path("c/d" + std::to_string(i)), cloud::Fields{{"n", cloud::Value(i)}});
    // Several servers open the (empty) store at once: migrations and seeding race.
    constexpr int servers = 4;
    std::vector<std::unique_ptr<server::Store>> stores(servers);
    std::atomic<int> wrote{0};
    std::vector<std::thread> threads;
    std::mutex failureMutex;
    std::string failure;
    // (A SQLite file has one server: its stores are opened one after the other.)
    if (GetParam() == Engine::sqlite)
        for (auto& store : stores)
            store = open();
    for (int i = 0; i < servers; ++i)
        threads.emplace_back([&, i] {
            try {
                if (!stores[i]) stores[i] = open();
                wrote += stores[i]->putDocumentsOnce("seeded", entries) ? 1 : 0;
            } catch (const std::exception& e) {
                std::lock_guard lock(failureMutex);
                failure = e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(wrote.load(), 1);
    EXPECT_EQ(stores[0]->collection(path("c")).size(), 8u);
    stores[1]->putDocument(path("c/d0"), {{"n", cloud::Value(100)}});
    EXPECT_FALSE(stores[2]->putDocumentsOnce("seeded", entries));
    EXPECT_EQ(stores[3]->document(path("c/d0")).integer("n"), 100) << "a later change stays";
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreContract, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) {
                             return info.param == Engine::sqlite ? "SQLite" : "PostgreSQL";
                         });

class SharedStore : public ::testing::Test {
  protected:
    void SetUp() override {
        LUMO_FRESH_POSTGRES_OR_SKIP(fresh);
        url = fresh;
    }
    std::string url;
};

TEST_F(SharedStore, ConditionalWritesOnThreeServersLoseNothing) {
    std::vector<std::unique_ptr<server::Store>> stores;
    for (int i = 0; i < 3; ++i)
        stores.push_back(server::openPostgresStore(url));
    const auto counter = path("counters/c");
    std::vector<std::thread> threads;
    // Each server: 4 writers of 50 increments, 200 in all.
    for (auto& store : stores)
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&store, &counter] {
                for (int i = 0; i < 50; ++i)
                    store->changeDocument(counter, [](const cloud::DocumentSnapshot& before) {
                        auto n = before.exists ? before.integer("n") : 0;
                        return server::DocumentDecision{server::DocumentDecision::Kind::put,
                                                        {{"n", cloud::Value(n + 1)}}};
                    });
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(stores[0]->document(counter).integer("n"), 600);
}

TEST_F(SharedStore, ClaimsOnSeveralServersNeverTakeOneJobTwiceNorPassAnOwnersLimit) {
    auto a = server::openPostgresStore(url), b = server::openPostgresStore(url);
    for (int i = 0; i < 120; ++i)
        a->addJob("render", cloud::Value::Map{{"uid", "o" + std::to_string(i % 6)}}, 0);
    std::mutex mutex;
    std::map<std::int64_t, int> claims;
    std::vector<std::thread> threads;
    for (auto* store : {a.get(), b.get()})
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, store] {
                while (auto job = store->claimNextJob(1e12, 0, 600)) {
                    std::lock_guard lock(mutex);
                    ++claims[job->id];
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(claims.size(), 120u);
    for (const auto& [id, count] : claims) {
        EXPECT_EQ(count, 1) << "job " << id;
        a->finishJob(id, true, "");
    }

    // An owner's limit holds when servers claim for it at the same moment.
    for (int i = 0; i < 10; ++i)
        a->addJob("video", cloud::Value::Map{{"uid", "busy"}}, 0);
    std::atomic<int> claimed{0};
    threads.clear();
    for (auto* store : {a.get(), b.get()})
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, store] {
                if (store->claimNextJob(2e12, 2, 600)) ++claimed;
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(claimed.load(), 2);
    EXPECT_EQ(b->queuedJobs("busy"), 10);
    EXPECT_EQ(a->jobsAhead({"video"}, "new"), 2 + 1) << "running ones of every server, and one turn of busy";
}

// Feeds a test can wait on: what changed, and how often everything had to be read again.
struct RecordingFeed {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    int resyncs = 0;

    server::ChangeFeed feed() {
        return {[this](const cloud::Path& p) {
                    std::lock_guard lock(mutex);
                    paths.push_back(p.string());
                    changed.notify_all();
                },
                [this] {
                    std::lock_guard lock(mutex);
                    ++resyncs;
                    changed.notify_all();
                }};
    }
    // Waits (bounded, generously) until `done` holds.
    template <typename Done> bool waitFor(Done done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return done(); });
    }
    bool saw(const std::string& p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); }
};

// An io_context on its own threads, as a server's.
struct Loop {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::vector<std::thread> threads;
    Loop() {
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([this] { io.run(); });
    }
    ~Loop() {
        work.reset();
        io.stop();
        for (auto& t : threads)
            t.join();
    }
};

TEST_F(SharedStore, ChangesReachTheOtherServersAndComeBackAfterTheirConnectionDrops) {
    // The loops outlive the stores, as a server's io_context outlives its watching.
    Loop loopA, loopB;
    auto a = server::openPostgresStore(url), b = server::openPostgresStore(url);
    EXPECT_TRUE(a->shared());
    RecordingFeed seenByA, seenByB;
    a->watchChanges(loopA.io, seenByA.feed());
    b->watchChanges(loopB.io, seenByB.feed());

    // A's own write does not come back to A; B's later write shows that A's arrived by then.
    a->putDocument(path("c/fromA"), {{"n", cloud::Value(1)}});
    b->putDocument(path("c/fromB"), {{"n", cloud::Value(1)}});
    ASSERT_TRUE(seenByA.waitFor([&] { return seenByA.saw("c/fromB"); }));
    ASSERT_TRUE(seenByB.waitFor([&] { return seenByB.saw("c/fromA"); }));
    {
        std::lock_guard lock(seenByA.mutex);
        EXPECT_FALSE(seenByA.saw("c/fromA"));
    }
    // Conditional writes and deletes are announced; writes that decide nothing are not.
    a->changeDocument(path("c/kept"),
                      [](const cloud::DocumentSnapshot&) { return server::DocumentDecision{}; });
    a->changeDocument(path("c/changed"), [](const cloud::DocumentSnapshot&) {
        return server::DocumentDecision{server::DocumentDecision::Kind::put, {{"n", cloud::Value(2)}}};
    });
    a->deleteDocument(path("c/fromB"));
    a->putDocument(path("c/last"), {});
    ASSERT_TRUE(seenByB.waitFor([&] { return seenByB.saw("c/last"); }));
    {
        std::lock_guard lock(seenByB.mutex);
        EXPECT_EQ(seenByB.paths, (std::vector<std::string>{"c/fromA", "c/changed", "c/fromB", "c/last"}));
        EXPECT_EQ(seenByB.resyncs, 0);
    }

    // B's listening connection is cut: once it is back, B reads everything again, and later
    // writes arrive again.
    auto killed =
        postgresQuery(url, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                           "WHERE datname = current_database() AND application_name = 'lumo-server-listen'");
    EXPECT_EQ(killed.size(), 2u) << "A's and B's listening connections";
    ASSERT_TRUE(seenByB.waitFor([&] { return seenByB.resyncs > 0; }));
    a->putDocument(path("c/afterDrop"), {});
    ASSERT_TRUE(seenByB.waitFor([&] { return seenByB.saw("c/afterDrop"); }));

    b->stopWatching();
    b->stopWatching();
    a->stopWatching();
}

TEST_F(SharedStore, ListenersOnOneServerSeeWritesMadeThroughAnother) {
    Loop loop;
    auto a = server::openPostgresStore(url), b = server::openPostgresStore(url);
    server::Documents onA(*a), onB(*b);
    onB.watchOtherServers(loop.io);
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::int64_t> seen;
    onB.listen(path("c/d"), [&](const std::vector<cloud::DocumentSnapshot>& docs) {
        std::lock_guard lock(mutex);
        seen.push_back(docs.empty() ? -1 : docs[0].integer("n"));
        arrived.notify_all();
    });
    for (int n = 1; n <= 5; ++n)
        onA.merge(path("c/d"), {{"n", cloud::Value(n)}});
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        arrived.wait_for(lock, std::chrono::seconds(60), [&] { return !seen.empty() && seen.back() == 5; }));
    // In order, each state at most once (B may read a later state before its notification comes).
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]);
}

// Two whole servers on one database: an account, documents and listeners work across them.
TEST_F(SharedStore, TwoServersOnOneDatabaseServeTheSameData) {
    auto shared = [&](server::ServerOptions& options) {
        options.store = url;
        options.publicURL = "http://lumo.example";
    };
    TestServer a(shared), b(shared);
    User user = a.signIn();
    const std::string doc = "/v1/documents/userModels/" + user.uid + "/models/m1";

    Connection stream(b.port());
    stream.send(
        buildRequest("GET", "/v1/listen?document=userModels/" + user.uid + "/models/m1", user.token, ""));
    ASSERT_EQ(stream.readReply().status, 200);
    auto first = stream.nextEvent(std::chrono::seconds(60));
    EXPECT_NE(first.find(R"("documents":[])"), std::string::npos) << first;

    ASSERT_EQ(request(a.port(), "PUT", doc, user.token, R"({"fields":{"n":1}})").status, 200);
    auto got = request(b.port(), "GET", doc, user.token);
    ASSERT_EQ(got.status, 200) << "B knows A's account: " << got.body;
    EXPECT_NE(got.body.find(R"("n":1)"), std::string::npos) << got.body;
    std::string event;
    do
        event = stream.nextEvent(std::chrono::seconds(60));
    while (event.rfind(": keep-alive", 0) == 0);
    EXPECT_NE(event.find(R"("n":1)"), std::string::npos) << "B's listener sees A's write: " << event;
}

TEST_F(SharedStore, AWrongPasswordNamesTheServerButNeverThePassword) {
    auto store = server::openPostgresStore(url);
    const auto target = server::pg::parseTarget(url);
    EXPECT_EQ(store->description(),
              "PostgreSQL database " + target.database + " at 127.0.0.1:" + target.port);
    EXPECT_EQ(store->description().find(target.password), std::string::npos);

    const std::string wrong = "not-the-password-" + server::crypto::randomHex(4);
    try {
        server::openPostgresStore(withPassword(url, wrong));
        FAIL() << "a wrong password was let in";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("127.0.0.1:" + target.port), std::string::npos) << message;
        EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
        EXPECT_EQ(message.find(wrong), std::string::npos) << message;
    }
    // Nothing listens on a closed port: the error says where it tried.
    try {
        server::openPostgresStore("postgresql://lumo:secret-pw@127.0.0.1:1/lumo");
        FAIL() << "connected to a closed port";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("127.0.0.1:1/lumo"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret-pw"), std::string::npos) << message;
    }
}

} // namespace
