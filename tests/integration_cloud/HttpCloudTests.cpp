/*
 * Runs HttpCloud against live servers and checks what its completions and listeners bring back.
 * Most cases share the server that CloudFixture keeps for the process, and each makes clients with
 * session files of their own. Single operations go through wait or waitDone, which run the main
 * queue until the callback arrives, so each step is finished before the next begins. Listener
 * results gather in local vectors instead, and runUntil conditions watch those. The restart case
 * brings its own server and queue, because it kills the process it talks to.
 */
#include "Fixture.h"

#include "Cloud/Json.h"

#include <sys/stat.h>

#include <fstream>

using namespace cloud;
using namespace cloudtest;

namespace {

class HttpCloudTest : public CloudFixture {};

// Follows one document through its writes, then a collection below it. Each check depends on the
// state left by the steps before it.
TEST_F(HttpCloudTest, DocumentsSetMergeUpdateQueryAndDelete) {
    auto a = signedIn("a");
    const std::string uid = a->currentUser()->uid;
    const std::string models = "userModels/" + uid + "/models";

    // The fields hold an integer, a double with a whole value and a string of digits: three kinds
    // that are easily confused once written as text.
    EXPECT_FALSE(waitDone([&](auto done) {
        a->setDocument(models + "/m1", {{"status", 1}, {"gender", "female"}, {"n", 3.0}, {"t", "3"}}, done);
    }));
    // Merge adds fields and keeps the rest, and the update after it touches only the status. The
    // comparison below therefore expects all six fields, with status 3.
    EXPECT_FALSE(waitDone([&](auto done) {
        a->mergeDocument(models + "/m1", {{"modelId", "m1"}, {"imageUrls", Value::List{"u1", "u2"}}}, done);
    }));
    EXPECT_FALSE(waitDone([&](auto done) { a->updateDocument(models + "/m1", {{"status", 3}}, done); }));

    auto got = wait<Result<DocumentSnapshot>>([&](auto done) { a->getDocument(models + "/m1", done); });
    ASSERT_TRUE(got.ok()) << got.error().description();
    EXPECT_TRUE(got->exists);
    EXPECT_EQ(got->id(), "m1");
    EXPECT_EQ(got->fields, (Fields{{"status", 3},
                                   {"gender", "female"},
                                   {"n", 3.0},
                                   {"t", "3"},
                                   {"modelId", "m1"},
                                   {"imageUrls", Value::List{"u1", "u2"}}}));
    // The type is checked apart from the comparison above, so the test does not depend on whether
    // equality tells 3 from 3.0.
    EXPECT_TRUE(got->field("n").isDouble()) << "3.0 stays a double through the server";
    EXPECT_TRUE(got->field("t").isString());

    auto missingUpdate = waitDone([&](auto done) {
        a->updateDocument(models + "/none", {{"status", 1}}, done);
    });
    ASSERT_TRUE(missingUpdate);
    EXPECT_EQ(missingUpdate->code, "not-found");
    auto missing = wait<Result<DocumentSnapshot>>([&](auto done) { a->getDocument(models + "/none", done); });
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->exists);

    EXPECT_FALSE(waitDone([&](auto done) { a->setDocument(models + "/m1", {{"status", 1}}, done); }));
    got = wait<Result<DocumentSnapshot>>([&](auto done) { a->getDocument(models + "/m1", done); });
    EXPECT_EQ(got->fields, (Fields{{"status", 1}})) << "set replaces the whole document";

    const std::string packs = models + "/m1/packs";
    // By date the order is p2 (09:15 on the 5th), p1 (14:07 on the 5th), p3 (the 6th). That
    // differs from both the order of writing and the order of ids, so neither can pass for sorting
    // by packDate.
    for (auto [id, date, gender] : {std::tuple{"p1", "2024-03-05 14:07:09 +0000", "female"},
                                    std::tuple{"p2", "2024-03-05 09:15:00 +0000", "female"},
                                    std::tuple{"p3", "2024-03-06 09:15:00 +0000", "male"}})
        EXPECT_FALSE(waitDone([&](auto done) {
            a->setDocument(packs + "/" + id, {{"packDate", date}, {"g", gender}}, done);
        }));
    auto ordered =
        wait<Result<QuerySnapshot>>([&](auto done) { a->getQuery(Query(packs).orderBy("packDate"), done); });
    ASSERT_TRUE(ordered.ok()) << ordered.error().description();
    ASSERT_EQ(ordered->size(), 3u);
    EXPECT_EQ(ordered->documents[0].id(), "p2");
    EXPECT_EQ(ordered->documents[2].id(), "p3");
    // The filter leaves p1 and p2, descending order puts the later p1 first, and the limit then
    // keeps just that one.
    auto filtered = wait<Result<QuerySnapshot>>([&](auto done) {
        a->getQuery(Query(packs).whereEqualTo("g", "female").orderBy("packDate", true).limit(1), done);
    });
    ASSERT_TRUE(filtered.ok());
    ASSERT_EQ(filtered->size(), 1u);
    EXPECT_EQ(filtered->documents[0].id(), "p1");
    EXPECT_EQ(filtered->documents[0].path.string(), packs + "/p1");

    EXPECT_FALSE(waitDone([&](auto done) { a->deleteDocument(packs + "/p1", done); }));
    auto after = wait<Result<QuerySnapshot>>([&](auto done) { a->getQuery(Query(packs), done); });
    EXPECT_EQ(after->size(), 2u);

    // The path has four segments, the right number for a document, so it is the ".." segment that
    // must get it refused.
    auto invalid = waitDone([&](auto done) { a->setDocument("userModels/" + uid + "/../x", {}, done); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->code, "invalid-argument");
}

TEST_F(HttpCloudTest, StorageFunctionsConfigAndAnalytics) {
    auto a = signedIn("a");
    const std::string uid = a->currentUser()->uid;
    // The zero byte in the middle shows whether the content is handled by length; text handling
    // would cut it off after three bytes.
    const std::vector<std::uint8_t> bytes{0xff, 0xd8, 0xff, 0x00, 0x01, 0x02, 0x7f};
    // The space in the name means the download URL has to carry it in an encoded form that the
    // server maps back to the same object.
    const std::string object = uid + "/selfie one.jpg";
    EXPECT_FALSE(waitDone([&](auto done) { a->upload(object, bytes, "image/jpg", done); }));
    auto url = wait<Result<std::string>>([&](auto done) { a->downloadURL(object, done); });
    ASSERT_TRUE(url.ok()) << url.error().description();
    auto fetched = rawRequest("GET", url.value()); // no bearer token: the URL alone grants access
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(waitDone([&](auto done) { a->deleteObject(object, done); }));
    auto gone = wait<Result<std::string>>([&](auto done) { a->downloadURL(object, done); });
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, "not-found");
    // The URL handed out before the delete must stop working too, not just the request for a new
    // one.
    EXPECT_EQ(rawRequest("GET", url.value()).status, 404);

    auto unknown = wait<Result<Value>>([&](auto done) {
        a->call("noSuchFunction", Value::Map{{"x", 1}}, done);
    });
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code, "not-found");

    EXPECT_EQ(a->lastFetchStatus(), RemoteConfigFetchStatus::noFetchYet);
    a->setMinimumFetchInterval(0);
    // Packs both callback arguments into a pair, so that one wait can return the status together
    // with the error shown when the check fails.
    auto fetch = [&] {
        return wait<std::pair<RemoteConfigFetchStatus, std::optional<Error>>>([&](auto done) {
            a->fetchConfig([done](RemoteConfigFetchStatus s, std::optional<Error> e) { done({s, e}); });
        });
    };
    auto first = fetch();
    EXPECT_EQ(first.first, RemoteConfigFetchStatus::success)
        << (first.second ? first.second->description() : "");
    // Fetching and activating are separate steps: the fetched value must stay invisible to
    // configBool until activateConfig has run.
    EXPECT_FALSE(a->configBool("onboarding_help_grow")) << "not active before activation";
    auto changed =
        wait<bool>([&](auto done) { a->activateConfig([done](bool c, std::optional<Error>) { done(c); }); });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(a->configBool("onboarding_help_grow"));
    // The fetch above was just made, so with an interval of 3600 the next one falls inside it and
    // must be throttled. With the interval at 0 it would go through.
    a->setMinimumFetchInterval(3600);
    EXPECT_EQ(fetch().first, RemoteConfigFetchStatus::throttled);

    // Analytics answer nothing; they must simply not disturb what follows.
    a->logEvent("screen_view", {{"screen", "art"}, {"count", 2}});
    a->setUserProperty("country", "DE");
    a->setUserProperty("country", std::nullopt);
    EXPECT_FALSE(waitDone([&](auto done) { a->setDocument("fcmTokens/" + uid, {{"fcmToken", "t"}}, done); }));

    // This client never signs in, so its upload must be refused whatever the path.
    auto none = client("none");
    auto denied = waitDone([&](auto done) { none->upload("x/y.jpg", bytes, "image/jpg", done); });
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->code, "unauthenticated");
}

TEST_F(HttpCloudTest, ListenersDeliverCurrentStateThenWritesAndStopOnRemove) {
    auto a = signedIn("a");
    const std::string packs = "userModels/" + a->currentUser()->uid + "/models/m1/packs";
    // Written before any listener is attached, so it has to arrive as part of the first state and
    // not as a change.
    EXPECT_FALSE(waitDone([&](auto done) {
        a->setDocument(packs + "/p1", {{"packDate", "2024-03-05 14:07:09 +0000"}, {"status", 1}}, done);
    }));

    // The callbacks hold these vectors by reference, so they are declared ahead of the
    // registrations.
    std::vector<QuerySnapshot> collection;
    std::vector<DocumentSnapshot> single;
    std::vector<Error> errors;
    auto collectionListener =
        a->addQueryListener(Query(packs).orderBy("packDate"), [&](Result<QuerySnapshot> r) {
            if (r.ok())
                collection.push_back(r.value());
            else
                errors.push_back(r.error());
        });
    auto documentListener = a->addDocumentListener(packs + "/p1", [&](Result<DocumentSnapshot> r) {
        if (r.ok())
            single.push_back(r.value());
        else
            errors.push_back(r.error());
    });
    // Puts its results in the same vector as the p1 listener, to show that an absent document is
    // reported as a snapshot and not as silence.
    auto missingListener = a->addDocumentListener(packs + "/absent", [&](Result<DocumentSnapshot> r) {
        if (r.ok()) single.push_back(r.value());
    });
    // Two single results are expected, one for p1 and one for the absent document. Their order is
    // not fixed, so the check below searches for the absent one.
    ASSERT_TRUE(queue->runUntil([&] { return collection.size() == 1 && single.size() == 2; }, 10));
    EXPECT_EQ(collection[0].size(), 1u);
    EXPECT_EQ(a->activeListenerCount(), 3u);
    missingListener.remove();
    bool sawAbsent = std::any_of(single.begin(), single.end(),
                                 [](const auto& d) { return !d.exists && d.id() == "absent"; });
    EXPECT_TRUE(sawAbsent);
    // Leaves only snapshots of p1, so that single.back() in the next wait speaks of that document.
    single.erase(
        std::remove_if(single.begin(), single.end(), [](const auto& d) { return d.id() == "absent"; }),
        single.end());

    // The backend raises the status; a second pack appears.
    EXPECT_FALSE(waitDone([&](auto done) { a->updateDocument(packs + "/p1", {{"status", 3}}, done); }));
    EXPECT_FALSE(waitDone([&](auto done) {
        a->setDocument(packs + "/p0", {{"packDate", "2024-03-05 09:15:00 +0000"}, {"status", 1}}, done);
    }));
    // Waits for the final state and not for a number of deliveries, since the two writes may reach
    // the collection listener as separate results.
    ASSERT_TRUE(queue->runUntil(
        [&] {
            return !single.empty() && single.back().integer("status") == 3 && !collection.empty() &&
                   collection.back().size() == 2;
        },
        10));
    // p0 was written last but its date is earlier (09:15 against 14:07), so the listener's results
    // must keep the query's order.
    EXPECT_EQ(collection.back().documents.front().id(), "p0");
    EXPECT_EQ(collection.back().documents.back().id(), "p1");
    EXPECT_TRUE(errors.empty());

    collectionListener.remove();
    documentListener.remove();
    EXPECT_EQ(a->activeListenerCount(), 0u);
    // Taken after both removals; the update that follows would raise this count if either listener
    // were still delivering.
    auto seen = collection.size() + single.size();
    EXPECT_FALSE(waitDone([&](auto done) { a->updateDocument(packs + "/p1", {{"status", 4}}, done); }));
    // A round trip after the write gives a stopped listener every chance to misbehave.
    (void)wait<Result<DocumentSnapshot>>([&](auto done) { a->getDocument(packs + "/p1", done); });
    EXPECT_EQ(collection.size() + single.size(), seen);
}

// Two clients use the same session file one after the other. The inner scope destroys the first
// before the second reads the file.
TEST_F(HttpCloudTest, SessionIsRestoredAndReadableByTheOwnerOnly) {
    cloud::HttpCloud::Options options;
    options.sessionFile = folder->path() / "restore" / "session.json";
    std::string uid;
    {
        HttpCloud first(server->baseURL(), options);
        EXPECT_FALSE(first.currentUser());
        auto user = wait<Result<User>>([&](auto done) { first.signInAnonymously(done); });
        ASSERT_TRUE(user.ok());
        uid = user->uid;
        EXPECT_FALSE(waitDone([&](auto done) {
            first.setDocument("fcmTokens/" + uid, {{"fcmToken", "abc"}}, done);
        }));
    }
    struct stat info {};
    ASSERT_EQ(::stat(options.sessionFile->c_str(), &info), 0);
    // The mask keeps only the permission bits; 0600 is read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // No sign-in is made here: the user must come from the file during construction.
    HttpCloud second(server->baseURL(), options);
    ASSERT_TRUE(second.currentUser());
    EXPECT_EQ(second.currentUser()->uid, uid);
    // A matching uid only shows that the file was read. This request shows that the server still
    // accepts the restored session.
    auto got =
        wait<Result<DocumentSnapshot>>([&](auto done) { second.getDocument("fcmTokens/" + uid, done); });
    ASSERT_TRUE(got.ok()) << got.error().description();
    EXPECT_EQ(got->string("fcmToken"), "abc");
    ASSERT_TRUE(second.registrationToken());

    second.signOut();
    EXPECT_FALSE(second.currentUser());
    // Signing out has to remove the file as well, or the next client given this path would come up
    // signed in again.
    EXPECT_FALSE(std::filesystem::exists(*options.sessionFile));
}

// Servers of their own: these tests kill them.
class HttpCloudRestartTest : public ::testing::Test {
  protected:
    void SetUp() override { kit::MainQueue::setMain(queue); }
    std::shared_ptr<kit::RunLoopMainQueue> queue = std::make_shared<kit::RunLoopMainQueue>();
    TemporaryDirectory folder;

    // Works like the wait of CloudFixture, with a fixed limit of 15 seconds in place of the
    // default 10, because an operation here may have to outlast a server start.
    template <typename T, typename Start> T wait(Start start) {
        std::optional<T> out;
        start([&](T value) { out.emplace(std::move(value)); });
        if (!queue->runUntil([&] { return out.has_value(); }, 15))
            throw std::runtime_error("no completion in time");
        return std::move(*out);
    }
};

TEST_F(HttpCloudRestartTest, AcknowledgedWritesSurviveKillAndListenersReconnect) {
    auto data = folder.path() / "server";
    auto server = std::make_unique<ServerProcess>(data);
    // The client keeps the base URL it was built with, so the second server must listen on the
    // same port.
    const int port = server->port();
    HttpCloud::Options options;
    options.sessionFile = folder.path() / "client" / "session.json";
    options.reconnectDelay = 0.05;
    options.maxReconnectDelay = 0.5; // the server may take seconds to come back
    HttpCloud a(server->baseURL(), options);
    ASSERT_TRUE(wait<Result<User>>([&](auto done) { a.signInAnonymously(done); }).ok());
    const std::string models = "userModels/" + a.currentUser()->uid + "/models";
    // Each write is awaited before the next, so all twenty are acknowledged by the time the server
    // is killed, and all twenty must be found afterwards.
    for (int i = 0; i < 20; ++i) {
        auto error = wait<std::optional<Error>>([&](auto done) {
            a.setDocument(models + "/m" + std::to_string(i), {{"i", i}}, done);
        });
        ASSERT_FALSE(error) << error->description();
    }
    std::vector<DocumentSnapshot> seen;
    auto listener = a.addDocumentListener(models + "/m0", [&](Result<DocumentSnapshot> r) {
        if (r.ok()) seen.push_back(r.value());
    });
    // Makes sure the listener is connected and has its first state before the kill; otherwise the
    // case would test a first connection and not a reconnection.
    ASSERT_TRUE(queue->runUntil([&] { return seen.size() == 1; }, 10));

    server->killHard();
    // The new process is created before the assignment destroys the old object, so killHard has to
    // come first for the port and the data folder to be free.
    server = std::make_unique<ServerProcess>(data, std::vector<std::string>{}, port);

    auto all = wait<Result<QuerySnapshot>>([&](auto done) { a.getQuery(Query(models), done); });
    ASSERT_TRUE(all.ok()) << all.error().description() << " (the token must survive the restart)";
    EXPECT_EQ(all->size(), 20u);
    // The listener comes back on its own and sees the current state, then new writes.
    ASSERT_FALSE(wait<std::optional<Error>>([&](auto done) {
        a.updateDocument(models + "/m0", {{"i", 100}}, done);
    }));
    // After reconnecting, the listener may first repeat the state with i = 0, so only the latest
    // result is compared. 100 lies outside the 0 to 19 written earlier and can come only from this
    // update.
    ASSERT_TRUE(queue->runUntil([&] { return !seen.empty() && seen.back().integer("i") == 100; }, 15));
    listener.remove();
}

} // namespace

namespace {

TEST_F(HttpCloudTest, UnreachableServerIsUnavailableAndSignedOutCallsAreRefusedLocally) {
    auto a = signedIn("a");
    const std::string uid = a->currentUser()->uid;
    // The same session against a port where nothing listens (port 1 needs privileges to bind).
    HttpCloud::Options options;
    options.sessionFile = folder->path() / "unreachable" / "session.json";
    // copy_file does not create missing directories, so the target folder has to exist first.
    std::filesystem::create_directories(options.sessionFile->parent_path());
    // Rebuilds the path that client() chose for "a". clientCount still holds that client's number,
    // for example 4 for client-4-a, so the copy must come before client("none") raises it.
    std::filesystem::copy_file(folder->path() / ("client-" + std::to_string(clientCount) + "-a") /
                                   "session.json",
                               *options.sessionFile);
    HttpCloud offline("http://127.0.0.1:1", options);
    // The session is taken from the copied file, so there is a user even though no server can be
    // reached.
    ASSERT_TRUE(offline.currentUser());
    auto got =
        wait<Result<DocumentSnapshot>>([&](auto done) { offline.getDocument("fcmTokens/" + uid, done); });
    ASSERT_FALSE(got.ok());
    // A failed connection must arrive through the completion as an error, not as an exception or
    // as a missing document.
    EXPECT_EQ(got.error().code, "unavailable");
    auto fetched = wait<RemoteConfigFetchStatus>([&](auto done) {
        offline.fetchConfig([done](RemoteConfigFetchStatus s, std::optional<Error>) { done(s); });
    });
    EXPECT_EQ(fetched, RemoteConfigFetchStatus::failure);

    auto none = client("none");
    auto call = wait<Result<Value>>([&](auto done) { none->call("getResult", Value::Map{}, done); });
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error().code, "unauthenticated");
    std::optional<Error> listenError;
    auto reg = none->addQueryListener(Query("userModels/x/models"), [&](Result<QuerySnapshot> r) {
        if (!r.ok()) listenError = r.error();
    });
    // The refusal of a listener comes through its own callback, so the queue has to run before
    // listenError is filled.
    ASSERT_TRUE(queue->runUntil([&] { return listenError.has_value(); }, 10));
    EXPECT_EQ(listenError->code, "unauthenticated");
    reg.remove();
}

} // namespace
