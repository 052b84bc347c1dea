/*
 * Checks the in-memory cloud through its public calls: documents, queries, listeners, storage,
 * callables, sign-in, messaging and remote config. Results come back through callbacks queued on a
 * manual main queue, so a test makes a call, runs the queue until idle and then looks at what was
 * captured. The fixture's wait does this for calls that end in an optional error. Tests put
 * documents in place with putDocument and bring about errors with fail, which names the operation
 * that is to go wrong.
 */
#include "Cloud/Json.h"
#include "Cloud/MemoryCloud.h"

#include "Kit/Dispatch/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace cloud;

namespace {

class MemoryCloudTest : public ::testing::Test {
  protected:
    // Declared before the cloud, so the queue is installed when the cloud is built and is still
    // held when the cloud is destroyed.
    std::shared_ptr<kit::ManualMainQueue> queue = kit::ManualMainQueue::install();
    MemoryCloud cloud;

    // Runs one call to its end and returns its error. An empty result means success, so
    // EXPECT_FALSE around wait expects the call to work and EXPECT_TRUE expects it to fail. The
    // callback refers to locals here, so it has to run before wait returns.
    std::optional<Error> wait(const std::function<void(Completion)>& start) {
        std::optional<Error> result;
        bool done = false;
        start([&](std::optional<Error> e) {
            result = e;
            done = true;
        });
        EXPECT_FALSE(done) << "completions arrive later on the main queue";
        queue->runUntilIdle();
        EXPECT_TRUE(done);
        return result;
    }
};

TEST_F(MemoryCloudTest, SetReplacesMergeKeepsAndUpdateFailsOnMissingDocument) {
    const std::string path = "userModels/u1/models/m1";
    EXPECT_FALSE(wait([&](Completion c) { cloud.setDocument(path, {{"a", 1}, {"b", 2}}, c); }));
    EXPECT_FALSE(wait([&](Completion c) { cloud.mergeDocument(path, {{"b", 3}, {"c", "x"}}, c); }));
    // The merge overwrote b, added c and left a as it was.
    EXPECT_EQ(cloud.document(path), (Fields{{"a", 1}, {"b", 3}, {"c", "x"}}));
    EXPECT_FALSE(wait([&](Completion c) {
        cloud.setDocument(path, {{"m", Value::Map{{"x", 1}, {"y", 1}}}}, c);
    }));
    // Only y is given inside the map, so x must survive. A merge that replaced whole top-level
    // values would lose it.
    EXPECT_FALSE(wait([&](Completion c) { cloud.mergeDocument(path, {{"m", Value::Map{{"y", 2}}}}, c); }));
    EXPECT_EQ(cloud.document(path), (Fields{{"m", Value::Map{{"x", 1}, {"y", 2}}}})) << "nested maps merge";
    EXPECT_FALSE(wait([&](Completion c) { cloud.setDocument(path, {{"z", true}}, c); }));
    EXPECT_EQ(cloud.document(path), (Fields{{"z", true}}));
    // On an existing document an update changes the given fields and may add new ones: z turns
    // false and y appears.
    EXPECT_FALSE(wait([&](Completion c) { cloud.updateDocument(path, {{"z", false}, {"y", 1}}, c); }));
    EXPECT_EQ(cloud.document(path), (Fields{{"y", 1}, {"z", false}}));

    auto missing = wait([&](Completion c) {
        cloud.updateDocument("userModels/u1/models/none", {{"a", 1}}, c);
    });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, "not-found");
    // The failed update must not leave an empty or partial document behind.
    EXPECT_FALSE(cloud.document("userModels/u1/models/none"));

    // Merge creates a missing document.
    EXPECT_FALSE(wait([&](Completion c) { cloud.mergeDocument("fcmTokens/u1", {{"fcmToken", "t"}}, c); }));
    EXPECT_EQ(cloud.document("fcmTokens/u1"), (Fields{{"fcmToken", "t"}}));

    // The path has three segments and so names a collection. A document path has an even number,
    // as in "fcmTokens/u1".
    auto invalid = wait([&](Completion c) { cloud.setDocument("userModels/u1/models", {}, c); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->code, "invalid-argument");
    EXPECT_FALSE(wait([&](Completion c) { cloud.deleteDocument(path, c); }));
    EXPECT_FALSE(cloud.document(path));
}

TEST_F(MemoryCloudTest, GetReportsMissingDocumentsAndQueriesOrderFilterAndLimit) {
    // putDocument takes no completion and its effect is there at once, which suits test data.
    cloud.putDocument("realisticAiCategories/1", {{"gender", "female"}, {"rank", 2}});
    cloud.putDocument("realisticAiCategories/2", {{"gender", "male"}, {"rank", 1}});
    cloud.putDocument("realisticAiCategories/3", {{"gender", "female"}, {"rank", 1}});
    cloud.putDocument("other/4", {{"gender", "female"}, {"rank", 0}});

    std::optional<Result<DocumentSnapshot>> got;
    cloud.getDocument("realisticAiCategories/9", [&](Result<DocumentSnapshot> r) { got = r; });
    queue->runUntilIdle();
    ASSERT_TRUE(got && got->ok());
    // A missing document is not an error: the result is ok, exists is false, and the id still
    // comes from the path.
    EXPECT_FALSE(got->value().exists);
    EXPECT_EQ(got->value().id(), "9");

    std::optional<Result<QuerySnapshot>> result;
    // The second argument of orderBy asks for descending order. Documents 1 and 3 match with ranks
    // 2 and 1, so 1 comes first. Document 2 fails the filter, and other/4 is in another
    // collection.
    cloud.getQuery(
        Query("realisticAiCategories").whereEqualTo("gender", "female").orderBy("rank", true).limit(5),
        [&](Result<QuerySnapshot> r) { result = r; });
    queue->runUntilIdle();
    ASSERT_TRUE(result && result->ok());
    ASSERT_EQ(result->value().size(), 2u);
    EXPECT_EQ(result->value().documents[0].id(), "1");
    EXPECT_EQ(result->value().documents[1].id(), "3");
    EXPECT_EQ(result->value().documents[1].integer("rank"), 1);

    // Documents 2 and 3 both have rank 1. The tie is settled by id, so 2 is first and the limit
    // cuts off the rest.
    cloud.getQuery(Query("realisticAiCategories").orderBy("rank").limit(1),
                   [&](Result<QuerySnapshot> r) { result = r; });
    queue->runUntilIdle();
    ASSERT_EQ(result->value().size(), 1u);
    EXPECT_EQ(result->value().documents[0].id(), "2") << "ties sort by id";
}

TEST_F(MemoryCloudTest, ListenersSeeCurrentStateThenWritesAndStopAfterRemove) {
    const std::string packs = "userModels/u1/models/m1/packs";
    cloud.putDocument(packs + "/p1", {{"packDate", "2024-03-05 14:07:09 +0000"}, {"status", 1}});
    std::vector<QuerySnapshot> collection;
    std::vector<DocumentSnapshot> single;
    auto collectionListener =
        cloud.addQueryListener(Query(packs).orderBy("packDate"), [&](Result<QuerySnapshot> r) {
            ASSERT_TRUE(r.ok());
            collection.push_back(r.value());
        });
    auto documentListener = cloud.addDocumentListener(packs + "/p1", [&](Result<DocumentSnapshot> r) {
        ASSERT_TRUE(r.ok());
        single.push_back(r.value());
    });
    EXPECT_TRUE(collection.empty()) << "not delivered inside the add call";
    queue->runUntilIdle();
    ASSERT_EQ(collection.size(), 1u);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].integer("status"), 1);

    // Three writes before the queue runs once. Two fall in the collection, and each gives its own
    // snapshot, so its count goes from 1 to 3. Only one touches p1, so the document listener goes
    // from 1 to 2.
    cloud.setDocument(packs + "/p0", {{"packDate", "2024-03-05 09:15:00 +0000"}, {"status", 1}});
    cloud.putDocument(packs + "/p1", {{"packDate", "2024-03-05 14:07:09 +0000"}, {"status", 3}});
    cloud.setDocument("userModels/u1/models/m1", {{"status", 1}}); // not in the collection
    queue->runUntilIdle();
    ASSERT_EQ(collection.size(), 3u);
    // The dates are text in which the larger unit comes first, so sorting them as text also sorts
    // them by time. The 09:15 pack comes before the 14:07 one although it was written later.
    EXPECT_EQ(collection.back().documents.back().id(), "p1") << "newest pack last";
    EXPECT_EQ(collection.back().documents.front().id(), "p0");
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single.back().integer("status"), 3);

    // A listener removed with a delivery already queued receives nothing more.
    cloud.deleteDocument(packs + "/p1");
    collectionListener.remove();
    documentListener.remove();
    EXPECT_FALSE(collectionListener.isActive());
    queue->runUntilIdle();
    // The counts are unchanged, so the deletion queued before remove() reached neither listener.
    EXPECT_EQ(collection.size(), 3u);
    EXPECT_EQ(single.size(), 2u);
    EXPECT_EQ(cloud.activeListenerCount(), 0u);
    documentListener.remove(); // twice is harmless
}

TEST_F(MemoryCloudTest, ListenerErrorsAndFailuresKeepTheListenerAttached) {
    std::vector<std::string> seen;
    // Without a count the failure applies once, to the next listener added.
    cloud.fail("addDocumentListener", Error::permissionDenied("no"));
    auto reg = cloud.addDocumentListener("fcmTokens/u1", [&](Result<DocumentSnapshot> r) {
        seen.push_back(r.ok() ? (r->exists ? "doc" : "none") : r.error().code);
    });
    // The queue runs before the write so that the refusal is delivered by itself. Otherwise the
    // order of the entries in seen would not be settled by this test.
    queue->runUntilIdle();
    cloud.putDocument("fcmTokens/u1", {{"fcmToken", "t"}});
    cloud.pushListenerError("fcmTokens/u1", Error::unavailable("dropped"));
    queue->runUntilIdle();
    // The refusal took the place of the first snapshot, so there is no "none" entry. The "doc"
    // after it shows that the listener stayed attached.
    EXPECT_EQ(seen, (std::vector<std::string>{"permission-denied", "doc", "unavailable"}));
    reg.remove();

    std::optional<Result<QuerySnapshot>> bad;
    // Two segments name a document, so this is no collection path. The error comes through the
    // callback, like other results.
    auto badReg = cloud.addCollectionListener("a/b", [&](Result<QuerySnapshot> r) { bad = r; });
    queue->runUntilIdle();
    ASSERT_TRUE(bad && !bad->ok());
    EXPECT_EQ(bad->error().code, "invalid-argument");
}

TEST_F(MemoryCloudTest, NamedFailuresChangeNothingAndRunOut) {
    // The count of 2 makes the next two calls fail and lets the third through.
    cloud.fail("setDocument", Error::unavailable("offline"), 2);
    EXPECT_EQ(wait([&](Completion c) { cloud.setDocument("a/b", {{"x", 1}}, c); })->code, "unavailable");
    EXPECT_TRUE(wait([&](Completion c) { cloud.setDocument("a/b", {{"x", 1}}, c); }));
    // Tested between the failures and the success, since the third call does write the document.
    EXPECT_FALSE(cloud.document("a/b"));
    EXPECT_FALSE(wait([&](Completion c) { cloud.setDocument("a/b", {{"x", 1}}, c); }));

    // A count of -1 does not run out: the failure lasts until clearFailures().
    cloud.fail("upload", Error::internal("disk"), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(wait([&](Completion c) { cloud.upload("u1/a.jpg", {1, 2}, "image/jpg", c); }));
    cloud.clearFailures();
    EXPECT_FALSE(wait([&](Completion c) { cloud.upload("u1/a.jpg", {1, 2}, "image/jpg", c); }));
    EXPECT_EQ(cloud.objects().at("u1/a.jpg").contentType, "image/jpg");
}

TEST_F(MemoryCloudTest, CallablesAnswerByHandlerQueuedReplyOrStayPending) {
    std::vector<std::string> answers;
    auto record = [&](Result<Value> r) {
        answers.push_back(r.ok() ? json::dump(r.value()) : r.error().code);
    };
    // The handler answers from its input, so "dog" in the result shows which call reached it.
    cloud.onCall("imageGenerator", [](const Value& data) -> Result<Value> {
        return Value(Value::Map{{"resultImage", "http://x/" + data["prompt"].asString()}});
    });
    // A queued reply is used before the handler and only once: the cat call gets this error, and
    // the dog call gets the handler's answer.
    cloud.queueReply("imageGenerator", Error::internal("busy"));
    cloud.call("imageGenerator", Value::Map{{"prompt", "cat"}}, record);
    cloud.call("imageGenerator", Value::Map{{"prompt", "dog"}}, record);
    // This name has neither a handler nor a queued reply, so the call stays open.
    cloud.call("getResult", Value::Map{{"packId", "p1"}}, record);
    queue->runUntilIdle();
    // Three calls but two answers, in the order of the calls. Errors are recorded by their code.
    EXPECT_EQ(answers, (std::vector<std::string>{"internal", "{\"resultImage\":\"http://x/dog\"}"}));
    EXPECT_EQ(cloud.pendingCallCount("getResult"), 1u);
    // Returns whether a call was waiting. The first reply uses up the only one, so the second
    // returns false.
    EXPECT_TRUE(cloud.replyPending("getResult", Value(Value::Map{{"body", Value::Map{}}})));
    EXPECT_FALSE(cloud.replyPending("getResult", Value()));
    // The late reply also travels through the queue and is not in answers before this.
    queue->runUntilIdle();
    EXPECT_EQ(answers.back(), "{\"body\":{}}");
    // The log holds the call that failed and the one that was left waiting as well as the one
    // answered by the handler.
    ASSERT_EQ(cloud.calls().size(), 3u);
    EXPECT_EQ(cloud.callsNamed("getResult")[0].data["packId"], Value("p1"));
}

TEST_F(MemoryCloudTest, SignInStorageAnalyticsAndMessaging) {
    EXPECT_FALSE(cloud.currentUser());
    cloud.fail("signInAnonymously", Error::unavailable("offline"));
    std::optional<Result<User>> signIn;
    cloud.signInAnonymously([&](Result<User> r) { signIn = r; });
    queue->runUntilIdle();
    ASSERT_TRUE(signIn && !signIn->ok());
    // A failed sign-in must leave nobody signed in.
    EXPECT_FALSE(cloud.currentUser());
    // Fixes the id the next sign-in hands out, so the test can compare it with a known value.
    cloud.setNextSignInUid("abc");
    cloud.signInAnonymously([&](Result<User> r) { signIn = r; });
    queue->runUntilIdle();
    ASSERT_TRUE(signIn->ok());
    EXPECT_EQ(cloud.currentUser()->uid, "abc");

    std::optional<Result<std::string>> url;
    cloud.downloadURL("abc/none.jpg", [&](Result<std::string> r) { url = r; });
    queue->runUntilIdle();
    EXPECT_EQ(url->error().code, "not-found");
    // The completion is left empty, which upload accepts. The URL is asked for before the queue
    // has run and still finds the new object.
    cloud.upload("abc/x.jpg", {0xff, 0xd8}, "image/jpg", {});
    cloud.downloadURL("abc/x.jpg", [&](Result<std::string> r) { url = r; });
    queue->runUntilIdle();
    EXPECT_EQ(url->value(), "memory://storage/abc/x.jpg");
    EXPECT_FALSE(wait([&](Completion c) { cloud.deleteObject("abc/x.jpg", c); }));
    EXPECT_TRUE(cloud.objects().empty());

    cloud.logEvent("generate", {{"style", "anime"}});
    cloud.setUserProperty("country", "DE");
    cloud.setUserProperty("languagePreference", "de");
    // Setting a property to nullopt removes it, so only the country is left below.
    cloud.setUserProperty("languagePreference", std::nullopt);
    ASSERT_EQ(cloud.events().size(), 1u);
    EXPECT_EQ(cloud.events()[0].parameters.at("style"), Value("anime"));
    EXPECT_EQ(cloud.userProperties(), (std::map<std::string, std::string>{{"country", "DE"}}));

    // Records each token in order, with nullopt kept as an entry of its own, so the loss of a
    // token can be told from no message at all.
    struct Delegate : MessagingDelegate {
        std::vector<std::optional<std::string>> tokens;
        void messagingDidReceiveRegistrationToken(const std::optional<std::string>& t) override {
            tokens.push_back(t);
        }
    };
    // The test holds the delegate itself, so it is alive when the queue delivers the tokens.
    auto delegate = std::make_shared<Delegate>();
    cloud.setMessagingDelegate(delegate);
    cloud.setRegistrationToken("tok-1");
    cloud.setRegistrationToken(std::nullopt);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->tokens, (std::vector<std::optional<std::string>>{"tok-1", std::nullopt}));
}

TEST_F(MemoryCloudTest, RemoteConfigFetchThrottleAndActivate) {
    // These are the values a fetch will find. They become readable only after a fetch and then an
    // activation.
    cloud.setRemoteConfigValues({{"onboarding_help_grow", true}});
    std::vector<RemoteConfigFetchStatus> statuses;
    // Runs one fetch to its end and notes its status, so the list at the end shows the four
    // outcomes in order.
    auto fetch = [&] {
        cloud.fetchConfig([&](RemoteConfigFetchStatus s, std::optional<Error>) { statuses.push_back(s); });
        queue->runUntilIdle();
    };
    EXPECT_EQ(cloud.lastFetchStatus(), RemoteConfigFetchStatus::noFetchYet);
    fetch();
    EXPECT_FALSE(cloud.configBool("onboarding_help_grow")) << "not readable before activation";
    bool changed = false;
    cloud.activateConfig([&](bool c, std::optional<Error>) { changed = c; });
    queue->runUntilIdle();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(cloud.configBool("onboarding_help_grow"));
    // An unknown key reads as false, so a missing flag looks the same as one that is switched off.
    EXPECT_FALSE(cloud.configBool("absent"));

    fetch(); // within the default minimum interval
    // With no minimum interval the next fetch goes through, although it follows the throttled one
    // directly.
    cloud.setMinimumFetchInterval(0);
    fetch();
    cloud.fail("fetchConfig", Error::unavailable("offline"));
    fetch();
    EXPECT_EQ(statuses, (std::vector<RemoteConfigFetchStatus>{
                            RemoteConfigFetchStatus::success, RemoteConfigFetchStatus::throttled,
                            RemoteConfigFetchStatus::success, RemoteConfigFetchStatus::failure}));
    EXPECT_TRUE(cloud.configBool("onboarding_help_grow")) << "a failed fetch leaves the active values";
}

TEST_F(MemoryCloudTest, NothingIsDeliveredAfterTheCloudIsGone) {
    bool called = false;
    {
        // The inner block destroys this cloud while both of its deliveries are still on the queue,
        // which outlives it.
        MemoryCloud temporary;
        temporary.getDocument("a/b", [&](Result<DocumentSnapshot>) { called = true; });
        auto reg = temporary.addDocumentListener("a/b", [&](Result<DocumentSnapshot>) { called = true; });
        (void)reg;
    }
    // Running the queue now gives the leftover deliveries their chance. They must notice that
    // their cloud is gone and not call back.
    queue->runUntilIdle();
    EXPECT_FALSE(called);
}

} // namespace
