// The pieces under the HTTP layer: hashing, URL decoding, access rules, documents, jobs, the store.
#include "TestServer.h"

#include "Server/AccessRules.h"
#include "Server/Crypto.h"
#include "Server/Documents.h"
#include "Server/JobQueue.h"
#include "Server/RequestParser.h"
#include "Server/SqliteStore.h"
#include "Server/UrlCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

using namespace servertest;
using server::AccessRules;

namespace {

// For paths written in the tests. The text must be a valid path, since the parse result is used
// without a check.
cloud::Path path(const std::string& text) {
    return *cloud::Path::parse(text);
}

TEST(CryptoTest, Sha256KnownVectorsRandomnessAndComparison) {
    EXPECT_EQ(server::crypto::sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(server::crypto::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // randomHex() counts bytes, so 32 give 64 digits, while randomAlphanumeric() counts
    // characters.
    EXPECT_EQ(server::crypto::randomHex(32).size(), 64u);
    EXPECT_NE(server::crypto::randomHex(16), server::crypto::randomHex(16));
    EXPECT_EQ(server::crypto::randomAlphanumeric(28).size(), 28u);
    EXPECT_TRUE(server::crypto::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(server::crypto::constantTimeEquals("abc", "abd"));
    // A shared beginning is not enough: texts of different length are unequal.
    EXPECT_FALSE(server::crypto::constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(server::crypto::constantTimeEquals("", "a"));
}

TEST(UrlCodingTest, PathsDecodeSegmentBySegment) {
    struct Case {
        const char* encoded;
        const char* decoded; // nullptr: rejected
    };
    // Segments are split before they are decoded, so an encoded slash is refused instead of adding
    // a segment, and %2E%2E is refused because it decodes to "..". Empty segments and an
    // incomplete escape are refused as well. A plus sign in a path stays a plus sign.
    const std::array<Case, 10> cases = {{
        {"a/b", "a/b"},
        {"a%20b/c", "a b/c"},
        {"a+b", "a+b"},
        {"a%2Fb", nullptr},
        {"a/%2E%2E", nullptr},
        {"a//b", nullptr},
        {"a/", nullptr},
        {"a%0", nullptr},
        {"a%ff", nullptr}, // not UTF-8
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
    }};
    for (const auto& c : cases) {
        auto p = server::url::decodePath(c.encoded);
        if (c.decoded) {
            ASSERT_TRUE(p) << c.encoded;
            EXPECT_EQ(p->string(), c.decoded);
            // Encoding the decoded path and decoding it again must give the same text, though the
            // encoded form may differ from the one in the table.
            EXPECT_EQ(server::url::decodePath(server::url::encodePath(p->string()))->string(), c.decoded);
        } else {
            EXPECT_FALSE(p) << c.encoded;
        }
    }
    // Query values follow other rules than paths: %2F is allowed and a plus sign means a space. A
    // name without "=" is present with an empty value.
    auto t = server::url::parseTarget("/v1/listen?collection=a%2Fb&whereEquals=%22x+y%22&flag");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->path, "/v1/listen");
    EXPECT_EQ(t->query["collection"], "a/b");
    EXPECT_EQ(t->query["whereEquals"], "\"x y\"");
    EXPECT_EQ(t->query["flag"], "");
    EXPECT_FALSE(server::url::parseTarget("http://x/y"));
    // A repeated name is refused, so there is no question which of the two values counts.
    EXPECT_FALSE(server::url::parseTarget("/a?x=1&x=2"));
}

TEST(AccessRulesTest, ReadAndWriteRulesPerPathFamily) {
    using R = AccessRules::Rule;
    struct Case {
        const char* path;
        R read, write;
    };
    // The caller is "me" throughout. The rules look at the shape of the path as well as the owner:
    // the models collection can be read but not written as a whole, and fcmTokens/me is open while
    // a path below it is not. ownerField means the path alone cannot decide, because the owner is
    // named in the document.
    const std::array<Case, 12> cases = {{
        {"userModels/me/models/m", R::allow, R::allow},
        {"userModels/me/models/m/packs/p", R::allow, R::allow},
        {"userModels/me/models", R::allow, R::deny},
        {"userModels/you/models/m", R::deny, R::deny},
        {"userModels", R::deny, R::deny},
        {"videoModels/me/models/v", R::allow, R::allow},
        {"fcmTokens/me", R::allow, R::allow},
        {"fcmTokens/me/x/y", R::deny, R::deny},
        {"fcmTokens/you", R::deny, R::deny},
        {"userVideoId/v1", R::ownerField, R::ownerField},
        {"realisticAiCategories/c", R::allow, R::deny},
        {"other/me", R::deny, R::deny},
    }};
    for (const auto& c : cases) {
        EXPECT_EQ(AccessRules::read("me", path(c.path)), c.read) << c.path;
        EXPECT_EQ(AccessRules::write("me", path(c.path)), c.write) << c.path;
    }
    // An empty uid is a caller who is not signed in, and is refused even what every signed-in user
    // may read.
    EXPECT_EQ(AccessRules::read("", path("realisticAiCategories/c")), R::deny);
    // A query has to be limited to the caller's own userId. Without that filter it is refused as a
    // whole, not cut down to the permitted documents.
    EXPECT_TRUE(AccessRules::query("me", cloud::Query("userVideoId").whereEqualTo("userId", "me")));
    EXPECT_FALSE(AccessRules::query("me", cloud::Query("userVideoId").whereEqualTo("userId", "you")));
    EXPECT_FALSE(AccessRules::query("me", cloud::Query("userVideoId")));
    EXPECT_TRUE(AccessRules::storage("me", path("me/a.jpg")));
    EXPECT_FALSE(AccessRules::storage("me", path("you/a.jpg")));
    // The user's folder alone names no object.
    EXPECT_FALSE(AccessRules::storage("me", path("me")));
}

// GoogleTest makes a new fixture for each test, so each one starts with an empty folder. Stores
// are local to the test body and are closed before the folder goes.
class StoreFixture : public ::testing::Test {
  protected:
    TemporaryFolder folder;
};

TEST_F(StoreFixture, MergeIsDeepAndListenersSeeChangesInCommitOrder) {
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    server::Documents documents(store);
    // Where both sides hold a map the keys are merged: "a" stays and "b" becomes 3. Where one side
    // is not a map the new value replaces the old, as with "k".
    auto merged =
        server::Documents::merged({{"m", cloud::Value::Map{{"a", 1}, {"b", 2}}}, {"k", 1}},
                                  {{"m", cloud::Value::Map{{"b", 3}}}, {"k", cloud::Value::Map{{"x", 1}}}});
    EXPECT_EQ(merged.at("m"), cloud::Value(cloud::Value::Map{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(merged.at("k"), cloud::Value(cloud::Value::Map{{"x", 1}}));

    std::vector<std::int64_t> seen;
    std::mutex mutex;
    // The lock is needed because changes are made on four threads. A missing document is noted as
    // -1, which no writer produces.
    auto id = documents.listen(path("c/d"), [&](const std::vector<cloud::DocumentSnapshot>& docs) {
        std::lock_guard lock(mutex);
        seen.push_back(docs.empty() ? -1 : docs[0].integer("n"));
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            // The value tells who wrote it: writer 2 writes 200 to 224.
            for (int i = 0; i < 25; ++i)
                documents.merge(path("c/d"), {{"n", cloud::Value(t * 100 + i)}});
        });
    for (auto& w : writers)
        w.join();
    // Removed before the last set(), which therefore must not add an entry to the list.
    documents.removeListener(id);
    documents.set(path("c/d"), {});
    // One call when the listener is added, while the document does not exist yet, and one for each
    // of the 4 x 25 writes. Changes may not be folded together.
    ASSERT_EQ(seen.size(), 101u);
    EXPECT_EQ(seen.front(), -1);
    // Each writer's own values arrive in the order it wrote them.
    for (int t = 0; t < 4; ++t) {
        // Only the order within one writer is checked, since the four may mix freely. Starting at
        // -1 lets writer 0 begin with the value 0.
        std::int64_t last = -1;
        for (auto n : seen)
            if (n >= t * 100 && n < t * 100 + 100) {
                EXPECT_GT(n, last);
                last = n;
            }
    }
}

TEST_F(StoreFixture, DocumentsWrittenOncePerStoreAllTogetherEvenBySeveralWritersAtOnce) {
    // Two connections to one file, as two servers on one store would have.
    server::SqliteStore a(folder.path() / "lumo.sqlite"), b(folder.path() / "lumo.sqlite");
    server::Documents documents(a);
    std::vector<std::pair<cloud::Path, cloud::Fields>> entries;
    for (int i = 0; i < 8; ++i)
        entries.emplace_back(path("c/d" + std::to_string(i)), cloud::Fields{{"n", cloud::Value(i)}});
    std::vector<std::size_t> seenByListener;
    auto id = documents.listen(cloud::Query("c"), [&](const std::vector<cloud::DocumentSnapshot>& docs) {
        seenByListener.push_back(docs.size());
    });
    // Counts the calls that report having written. The marker "seeded" must let exactly one of the
    // two through, whichever connection comes first.
    std::atomic<int> wrote{0};
    std::thread first([&] { wrote += documents.setAllOnce("seeded", entries) ? 1 : 0; });
    std::thread second([&] { wrote += b.putDocumentsOnce("seeded", entries) ? 1 : 0; });
    first.join();
    second.join();
    documents.removeListener(id);
    EXPECT_EQ(wrote.load(), 1);
    // Read through the first connection, so the documents must be visible there even if the second
    // one wrote them.
    EXPECT_EQ(a.collection(path("c")).size(), 8u);
    for (auto n : seenByListener)
        EXPECT_TRUE(n == 0 || n == 8) << "a reader saw " << n << " of 8";

    // Written once: a later change stays.
    a.putDocument(path("c/d0"), {{"n", cloud::Value(100)}});
    // The marker is already there, so the call writes nothing and the 100 set just before
    // survives. The marker decides this, not the contents of the documents.
    EXPECT_FALSE(documents.setAllOnce("seeded", entries));
    EXPECT_EQ(b.document(path("c/d0")).integer("n"), 100);
    EXPECT_TRUE(documents.setAllOnce("seeded-2", entries)) << "another marker writes again";
    // With a new marker the entries are written over what is there, so the 100 goes back to 0.
    EXPECT_EQ(b.document(path("c/d0")).integer("n"), 0);
}

TEST_F(StoreFixture, ReopeningKeepsDataAndSchema) {
    {
        // The inner scope closes the first store, so what is read below has come from the file.
        server::SqliteStore store(folder.path() / "lumo.sqlite");
        store.putDocument(path("a/b"), {{"x", cloud::Value(1.5)}});
        store.addUser("u", "hash");
    }
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    // The number is fixed here, so a change of the schema has to change this line too.
    EXPECT_EQ(store.schemaVersion(), 4);
    EXPECT_EQ(store.document(path("a/b")).fields.at("x"), cloud::Value(1.5));
    EXPECT_EQ(store.userForTokenHash("hash"), "u");
    // Quotes in the argument are compared as text and must not become part of the SQL statement.
    EXPECT_FALSE(store.userForTokenHash("' OR 1=1 --"));
}

TEST_F(StoreFixture, JobsRunAndSurviveARestart) {
    // Lives outside the block because the job is looked up again after the queue and its store are
    // gone.
    std::int64_t later = 0;
    {
        server::SqliteStore store(folder.path() / "lumo.sqlite");
        server::JobQueue jobs(store);
        // Three attempts with very short waits, so the broken job reaches its end within the
        // polling time below.
        jobs.setRetryPolicy({3, 0.01, 0.05});
        std::atomic<int> ran{0};
        // Adds up the payloads instead of counting runs: 2 proves that the first job ran once and
        // that the one carrying 5 did not run.
        jobs.addHandler("finish", [&](const cloud::Value& payload) {
            ran += static_cast<int>(payload["n"].asInteger());
        });
        jobs.addHandler("broken", [](const cloud::Value&) { throw std::runtime_error("render failed"); });
        jobs.start();
        auto now = jobs.enqueue("finish", cloud::Value::Map{{"n", 2}});
        auto broken = jobs.enqueue("broken", {});
        later = jobs.enqueue("finish", cloud::Value::Map{{"n", 5}}, 3600);
        // Looks every 10 ms for about five seconds at most and stops as soon as both jobs have
        // ended. Running out of time is not an error here; the checks that follow show it.
        for (int i = 0; i < 500 && (jobs.state(now) != "done" || jobs.state(broken) != "failed"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(jobs.state(now), "done");
        EXPECT_EQ(jobs.state(broken), "failed");
        EXPECT_EQ(ran, 2);
        EXPECT_EQ(jobs.state(later), "pending");
    }
    // No queue is started on the reopened store, so the state read is the stored one.
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    EXPECT_EQ(store.jobState(later), "pending") << "a job scheduled before a restart is still there";
}

// Nothing runs forever and nobody waits forever: retries with a growing wait, then the failure
// handler; a job cut off by a crash counts its attempt; a wait keeps one row; finished rows are pruned.
TEST_F(StoreFixture, FailingAndCutOffJobsEndFailedAndTellTheirOwner) {
    const auto file = folder.path() / "lumo.sqlite";
    std::int64_t cutOff = 0;
    {
        // A job that was running when its process died: claimed three times already.
        server::SqliteStore store(file);
        cutOff = store.addJob("render", cloud::Value::Map{{"n", 1}}, 0);
        // Three claims with a requeue after the first two. The third is left open, so the job
        // stays marked as running, as it would when a process dies in the middle of it.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(store.claimNextJob(1e12, 0, 60));
            if (i < 2) store.requeueRunningJobs();
        }
    }
    server::SqliteStore store(file);
    server::JobQueue jobs(store);
    jobs.setRetryPolicy({3, 0.01, 0.05});
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> renders{0}, waits{0};
    jobs.addHandler(
        "render",
        [&](const cloud::Value& payload) {
            // Counted before the throw, so failed runs are included. Payload 2 is the job that
            // throws; payload 1 is the cut-off job, which must not get here again.
            ++renders;
            if (payload["n"].asInteger() == 2) throw std::runtime_error("renderer crashed");
        },
        [&](const cloud::Value& payload, const std::string& error) {
            // The handler is called from the queue's side while the test thread goes on, so the
            // list needs a lock.
            std::lock_guard lock(mutex);
            failures.push_back(std::to_string(payload["n"].asInteger()) + ": " + error);
        });
    jobs.addHandler("wait", [&](const cloud::Value& payload) {
        // Waits for something else three times, in place, then is done.
        if (++waits < 4) jobs.runAgainLater(0.01, cloud::Value::Map{{"round", waits.load()}});
        // The payload passed to runAgainLater() is what the next run receives, so the four runs
        // see rounds 0, 1, 2 and 3 while the counter stands at 1 to 4. Four runs are more than the
        // three attempts allowed, which shows that a wait is not counted as a failed attempt.
        EXPECT_EQ(payload["round"].asInteger(), waits - 1);
    });
    jobs.start();
    auto throwing = jobs.enqueue("render", cloud::Value::Map{{"n", 2}});
    auto waiting = jobs.enqueue("wait", cloud::Value::Map{{"round", 0}});
    // The cut-off job has to end as failed without a call to its render handler, because its
    // attempts were used up before this queue started.
    auto settled = [&] {
        return jobs.state(cutOff) == "failed" && jobs.state(throwing) == "failed" &&
               jobs.state(waiting) == "done";
    };
    for (int i = 0; i < 500 && !settled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(settled()) << jobs.state(cutOff) << " " << jobs.state(throwing) << " " << jobs.state(waiting);
    // Three runs of the throwing job and none of the cut-off one.
    EXPECT_EQ(renders, 3) << "the cut-off job is not run a fourth time; the throwing one runs three times";
    EXPECT_EQ(waits, 4);
    jobs.stop();
    std::lock_guard lock(mutex);
    // The two jobs may fail in either order, so the messages are sorted before they are compared.
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, (std::vector<std::string>{"1: gave up after 3 attempts", "2: renderer crashed"}));
    // The two render jobs and the waiting one. The three waits went back into the same row instead
    // of adding new ones.
    EXPECT_EQ(store.jobCount(), 3) << "one row per piece of work, however often it waited";

    for (int i = 0; i < 20; ++i)
        store.finishJob(store.addJob("old", {}, 0), true, "");
    // With the 20 added here there are 23 finished rows, failed ones included. Keeping 5 removes
    // 18.
    EXPECT_EQ(store.pruneFinishedJobs(5), 18);
    EXPECT_EQ(store.jobCount(), 5);
}

TEST(RequestParserTest, AppliesTheConnectionRules) {
    server::ServerOptions options;
    // So small that short literal requests can go over the limit.
    options.maxJsonBody = 10;
    struct Case {
        const char* name;
        std::string bytes;
        server::ParsedRequest::State state;
        // The HTTP status to answer with when the request is rejected; 0 in the other states.
        int status;
    };
    using S = server::ParsedRequest::State;
    // In the "chunked too large" row each chunk holds 6 bytes, below the limit of 10, but the sum
    // of 12 is over it, so the total must be watched. A declared length of 11 is refused from the
    // header alone, before a body arrives, while the same length passes for an upload to
    // /v1/storage. A request with both framings is refused because its end would be ambiguous.
    const std::vector<Case> cases = {
        {"complete", "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", S::complete, 0},
        {"partial", "GET /healthz HTTP/1.1\r\nHost:", S::incomplete, 0},
        {"chunked", "POST /v1/query HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         S::complete, 0},
        {"chunked too large",
         "POST /v1/query HTTP/1.1\r\nTransfer-Encoding: "
         "chunked\r\n\r\n6\r\n{\"a\":1\r\n6\r\n,\"b\":2\r\n0\r\n\r\n",
         S::rejected, 413},
        {"length too large", "POST /v1/query HTTP/1.1\r\nContent-Length: 11\r\n\r\n", S::rejected, 413},
        {"upload may be larger", "PUT /v1/storage/u/a HTTP/1.1\r\nContent-Length: 11\r\n\r\n01234567890",
         S::complete, 0},
        {"both framings", "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
         S::rejected, 400},
        {"bad version", "GET / HTTP/9\r\n\r\n", S::rejected, 400},
    };
    for (const auto& c : cases) {
        auto parsed = server::parseRequest(c.bytes, options);
        EXPECT_EQ(parsed.state, c.state) << c.name;
        EXPECT_EQ(parsed.status, c.status) << c.name << ": " << parsed.message;
    }
    // Index 2 is the "chunked" row, so the order of the table matters here. The body must come out
    // without the chunk sizes and line ends.
    EXPECT_EQ(server::parseRequest(cases[2].bytes, options).request.body, "{}");
}

} // namespace
