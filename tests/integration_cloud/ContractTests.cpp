// The Client contract, one set of cases run against both clients: the in-process MemoryCloud the
// unit tests use and HttpCloud talking to a real lumo-server. Where a case needs the backend to do
// something (answer a callable, refuse a listener), each side's fixture makes it happen its own way;
// what the client then delivers must be the same.
#include "ServerProcess.h"

#include "Cloud/HttpCloud.h"
#include "Cloud/MemoryCloud.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Foundation/Identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace cloud;
using namespace cloudtest;

namespace {

// The backend side of one client under test.
class ContractBackend {
  public:
    virtual ~ContractBackend() = default;
    virtual std::shared_ptr<Client> makeClient() = 0;
    // The next listener attached by `client` (a client that has not signed in yet) is refused by the
    // backend until the client signs in.
    virtual void refuseNextListener(Client& client) = 0;
};

// Each call to makeClient builds a new MemoryCloud with its own handler and configuration, so no
// documents or users pass from one case to the next.
class MemoryBackend : public ContractBackend {
  public:
    std::shared_ptr<Client> makeClient() override {
        auto memory = std::make_shared<MemoryCloud>();
        // Echoes the function name from the caller's data and answers an integer 0 for "ahead".
        // The operations case checks only that "ahead" is an integer, because the number itself is
        // up to the backend.
        memory->onCall("queuePosition", [](const Value& data) -> Result<Value> {
            return Value(Value::Map{{"function", data["function"]}, {"ahead", 0}});
        });
        // Same key and value as the config.json that HttpBackend writes; the configuration checks
        // hold for both clients only while the two agree.
        memory->setRemoteConfigValues({{"onboarding_help_grow", true}});
        return memory;
    }
    void refuseNextListener(Client& client) override {
        // The failure is registered under the operation's name, so it has to be in place before
        // the case calls addDocumentListener. The reference cast throws std::bad_cast if the
        // client is not a MemoryCloud.
        dynamic_cast<MemoryCloud&>(client).fail("addDocumentListener",
                                                Error::unauthenticated("not signed in"));
    }
};

// One server for all cases (starting it is the slow part).
class HttpBackend : public ContractBackend {
  public:
    HttpBackend() {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server is started with its path.
        std::ofstream(folder_.path() / "config.json") << R"({"onboarding_help_grow": true})";
        server_ = std::make_unique<ServerProcess>(
            folder_.path() / "server",
            std::vector<std::string>{"--config", (folder_.path() / "config.json").string()});
    }
    std::shared_ptr<Client> makeClient() override {
        HttpCloud::Options options;
        // The counter gives each client a folder of its own (client-1, client-2 and so on). With a
        // shared session file a case could start with the user of an earlier one already signed
        // in.
        options.sessionFile = folder_.path() / ("client-" + std::to_string(++clients_)) / "session.json";
        // Both delays are short against the 15 seconds the cases wait, which leaves a listener
        // room for many attempts.
        options.reconnectDelay = 0.05;
        options.maxReconnectDelay = 0.5;
        return std::make_shared<HttpCloud>(server_->baseURL(), options);
    }
    // A client that has not signed in is refused by the server's rules as they stand.
    void refuseNextListener(Client&) override {}

  private:
    // Members are destroyed in reverse order, so the folder must stay declared before server_: the
    // server goes first, while its files still exist.
    TemporaryDirectory folder_;
    std::unique_ptr<ServerProcess> server_;
    int clients_ = 0;
};

// Both backends live until the process ends, but the HTTP one is built only when first asked for,
// so a run filtered to the memory cases starts no server. If its constructor throws, the pointer
// stays null and the next case tries again. Any name other than "memory" selects HTTP.
ContractBackend& backendNamed(const std::string& name) {
    static MemoryBackend memory;
    static std::unique_ptr<HttpBackend> http;
    if (name == "memory") return memory;
    if (!http) http = std::make_unique<HttpBackend>();
    return *http;
}

// GoogleTest builds a new fixture object for each case, so the queue and the client are fresh
// while the backend behind them is reused.
class ClientContract : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // Installed before the client is made, so that callbacks sent to the main queue land in
        // the one that wait runs.
        kit::MainQueue::setMain(queue);
        backend = &backendNamed(GetParam());
        client = backend->makeClient();
    }
    void TearDown() override { client.reset(); }

    // Starts the operation, then runs the queue until the callback has filled `out`. T can't be
    // deduced and must be named by the caller. For T = std::optional<Error>, a success stores an
    // empty optional inside `out`; has_value() is then true and the wait ends, so "no error" and
    // "no answer yet" stay distinct.
    template <typename T, typename Start> T wait(Start start) {
        std::optional<T> out;
        start([&](T value) { out.emplace(std::move(value)); });
        if (!queue->runUntil([&] { return out.has_value(); }, 15))
            throw std::runtime_error("no completion in time");
        return std::move(*out);
    }
    // An empty result means success, which is why the cases read EXPECT_FALSE(done(...)).
    std::optional<Error> done(const std::function<void(Completion)>& start) {
        return wait<std::optional<Error>>([&](auto d) { start(d); });
    }
    // Throws instead of using ASSERT_*, since those macros need a function returning void and this
    // one returns the uid.
    std::string signIn() {
        auto user = wait<Result<User>>([&](auto d) { client->signInAnonymously(d); });
        if (!user.ok()) throw std::runtime_error(user.error().description());
        return user->uid;
    }

    std::shared_ptr<kit::RunLoopMainQueue> queue = std::make_shared<kit::RunLoopMainQueue>();
    ContractBackend* backend = nullptr;
    std::shared_ptr<Client> client;
};

// The order matters: later steps build on the documents written earlier, and deleting the user's
// data comes last because it also signs the client out.
TEST_P(ClientContract, EveryOperationAnswersAlikeOnBothClients) {
    const std::string uid = signIn();
    ASSERT_EQ(client->currentUser()->uid, uid);
    const std::string models = "userModels/" + uid + "/models";

    // Documents.
    EXPECT_FALSE(done([&](auto d) { client->setDocument(models + "/m1", {{"status", 1}, {"g", "f"}}, d); }));
    EXPECT_FALSE(done([&](auto d) {
        client->mergeDocument(models + "/m1", {{"n", Value::Map{{"a", 1}}}}, d);
    }));
    // The second merge goes into the same nested map. {"a": 1} followed by {"b": 2} must leave
    // both keys, so a merge that replaced "n" as a whole would fail the comparison below.
    EXPECT_FALSE(done([&](auto d) {
        client->mergeDocument(models + "/m1", {{"n", Value::Map{{"b", 2}}}}, d);
    }));
    EXPECT_FALSE(done([&](auto d) { client->updateDocument(models + "/m1", {{"status", 3}}, d); }));
    auto got = wait<Result<DocumentSnapshot>>([&](auto d) { client->getDocument(models + "/m1", d); });
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->fields, (Fields{{"status", 3}, {"g", "f"}, {"n", Value::Map{{"a", 1}, {"b", 2}}}}));
    // Updating an absent document is an error, while reading one succeeds with `exists` false.
    auto missingUpdate = done([&](auto d) { client->updateDocument(models + "/none", {{"x", 1}}, d); });
    ASSERT_TRUE(missingUpdate);
    EXPECT_EQ(missingUpdate->code, "not-found");
    auto missing = wait<Result<DocumentSnapshot>>([&](auto d) { client->getDocument(models + "/none", d); });
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->exists);
    // `models` has three path segments and names a collection; a document path such as models +
    // "/m1" has four. Writing fields to a collection must be refused.
    auto invalid = done([&](auto d) { client->setDocument(models, {{"x", 1}}, d); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->code, "invalid-argument");
    EXPECT_FALSE(done([&](auto d) { client->setDocument(models + "/m2", {{"status", 1}}, d); }));
    // m1 has status 3 by now and m2 has status 1, so the filter leaves m2 alone.
    auto query = wait<Result<QuerySnapshot>>([&](auto d) {
        client->getQuery(Query(models).whereEqualTo("status", 1).orderBy("status").limit(5), d);
    });
    ASSERT_TRUE(query.ok());
    ASSERT_EQ(query->size(), 1u);
    EXPECT_EQ(query->documents[0].id(), "m2");
    EXPECT_FALSE(done([&](auto d) { client->deleteDocument(models + "/m2", d); }));
    EXPECT_FALSE(done([&](auto d) { client->deleteDocument(models + "/m2", d); }))
        << "deleting nothing succeeds";

    // Storage.
    const std::string object = uid + "/selfie.jpg";
    EXPECT_FALSE(done([&](auto d) { client->upload(object, {0xff, 0xd8, 0xff}, "image/jpg", d); }));
    auto url = wait<Result<std::string>>([&](auto d) { client->downloadURL(object, d); });
    ASSERT_TRUE(url.ok());
    EXPECT_FALSE(url->empty());
    EXPECT_FALSE(done([&](auto d) { client->deleteObject(object, d); }));
    auto gone = wait<Result<std::string>>([&](auto d) { client->downloadURL(object, d); });
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, "not-found");
    // Unlike a document, an object that is already gone makes the delete fail.
    auto goneAgain = done([&](auto d) { client->deleteObject(object, d); });
    ASSERT_TRUE(goneAgain);
    EXPECT_EQ(goneAgain->code, "not-found");

    // Callables.
    auto position = wait<Result<Value>>([&](auto d) {
        client->call("queuePosition", Value::Map{{"function", "queuePosition"}}, d);
    });
    ASSERT_TRUE(position.ok()) << position.error().description();
    EXPECT_TRUE(position.value()["ahead"].isInteger());

    // Remote configuration.
    client->setMinimumFetchInterval(0);
    // The callback takes a status and an error but wait accepts one value, so the lambda passes on
    // the status and drops the error.
    auto fetched = wait<RemoteConfigFetchStatus>(
        [&](auto d) { client->fetchConfig([d](RemoteConfigFetchStatus s, std::optional<Error>) { d(s); }); });
    EXPECT_EQ(fetched, RemoteConfigFetchStatus::success);
    // The flag tells whether activation changed anything; this client has activated nothing
    // before, so it must be true.
    EXPECT_TRUE(
        wait<bool>([&](auto d) { client->activateConfig([d](bool c, std::optional<Error>) { d(c); }); }));
    EXPECT_TRUE(client->configBool("onboarding_help_grow"));
    EXPECT_FALSE(client->configBool("absent"));

    // Deleting the user's data ends the account.
    EXPECT_FALSE(done([&](auto d) { client->deleteUserData(d); }));
    EXPECT_FALSE(client->currentUser());
    // The account went with the data, so a repeat is refused for lack of a user instead of
    // succeeding as a no-op.
    auto again = done([&](auto d) { client->deleteUserData(d); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, "unauthenticated");
}

// There is deliberately no signIn here: the client is fresh, and the fetch must succeed without a
// user.
TEST_P(ClientContract, TheConfigurationIsReadableBeforeSignIn) {
    client->setMinimumFetchInterval(0);
    auto fetched = wait<RemoteConfigFetchStatus>(
        [&](auto d) { client->fetchConfig([d](RemoteConfigFetchStatus s, std::optional<Error>) { d(s); }); });
    EXPECT_EQ(fetched, RemoteConfigFetchStatus::success);
}

TEST_P(ClientContract, ARefusedListenerReportsTheErrorStaysAndDeliversOnceLetIn) {
    // A document any signed-in user may create for themselves.
    const std::string video = "userVideoId/contract-" + kit::uuidString();
    backend->refuseNextListener(*client);
    std::vector<std::string> states;
    auto registration = client->addDocumentListener(video, [&](Result<DocumentSnapshot> r) {
        // Turns each result into one string: the error code, "none" for an absent document, or the
        // value of "v". A run may read "unauthenticated", "none", "1".
        states.push_back(!r.ok() ? r.error().code : r->exists ? std::to_string(r->integer("v")) : "none");
    });
    ASSERT_TRUE(queue->runUntil([&] { return !states.empty(); }, 15));
    EXPECT_EQ(states.front(), "unauthenticated");
    EXPECT_TRUE(registration.isActive()) << "an error does not end the listener";

    const std::string uid = signIn();
    EXPECT_FALSE(done([&](auto d) { client->setDocument(video, {{"userId", uid}, {"v", 1}}, d); }));
    // Looks only at the latest state, since a "none" may arrive between sign-in and the write.
    // back() is valid because the wait above has already seen one result.
    ASSERT_TRUE(queue->runUntil([&] { return states.back() == "1"; }, 15))
        << "the listener delivers once it is let in; seen " << states.size() << " results";
    EXPECT_EQ(std::count(states.begin(), states.end(), "unauthenticated"), 1) << "the refusal is told once";
    registration.remove();
}

TEST_P(ClientContract, AStateEqualToTheLastOneIsNotDeliveredAgain) {
    const std::string uid = signIn();
    const std::string packs = "userModels/" + uid + "/models/m1/packs";
    EXPECT_FALSE(done([&](auto d) { client->setDocument(packs + "/p1", {{"status", 1}}, d); }));
    std::vector<QuerySnapshot> seen;
    auto registration =
        client->addQueryListener(Query(packs).whereEqualTo("status", 1), [&](Result<QuerySnapshot> r) {
            if (r.ok()) seen.push_back(r.value());
        });
    ASSERT_TRUE(queue->runUntil([&] { return seen.size() == 1; }, 15));

    // Neither changes what the query answers: the same document written again, another one that
    // does not match.
    EXPECT_FALSE(done([&](auto d) { client->setDocument(packs + "/p1", {{"status", 1}}, d); }));
    EXPECT_FALSE(done([&](auto d) { client->setDocument(packs + "/p2", {{"status", 2}}, d); }));
    // This one does; it must be the very next delivery.
    EXPECT_FALSE(done([&](auto d) { client->setDocument(packs + "/p3", {{"status", 1}}, d); }));
    // Had either unchanged state been delivered, seen[1] would hold p1 alone and have size 1. With
    // p1 and p3 matching, the size is 2.
    ASSERT_TRUE(queue->runUntil([&] { return seen.size() >= 2; }, 15));
    EXPECT_EQ(seen[1].size(), 2u) << "the unchanged states were not delivered";
    registration.remove();
}

// The values serve both as the names backendNamed compares and as test name suffixes, so they must
// be unique and made of characters GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(BothClients, ClientContract, ::testing::Values("memory", "http"),
                         [](const auto& info) { return info.param; });

} // namespace
