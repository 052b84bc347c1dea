/*
 * Tries each operation on documents and storage as a signed-out client, as another user and as the
 * owner, and compares the outcomes with a table of expected letters. The helpers turn asynchronous
 * calls into short words such as "ok", "missing" or an error code, and check matches these against
 * the letter. The owner writes the data first and acts last, since its own delete ends the
 * document or object that the others are tried on. A second test sends raw HTTP requests, so that
 * the server's own refusal is seen without the client in between.
 */
#include "Fixture.h"

#include "Cloud/Json.h"

#include <array>
#include <string>
#include <vector>

using namespace cloud;
using namespace cloudtest;

namespace {

class AccessMatrixTest : public CloudFixture {
  protected:
    // "ok" or the error code, so a table row reads like the rule it checks.
    static std::string outcome(const std::optional<Error>& error) { return error ? error->code : "ok"; }

    // Tells an absent document from a refused read: the first is a successful result whose
    // snapshot does not exist, the second an error with a code.
    std::string get(HttpCloud& c, const std::string& path) {
        auto r = wait<Result<DocumentSnapshot>>([&](auto done) { c.getDocument(path, done); });
        return r.ok() ? (r->exists ? "ok" : "missing") : r.error().code;
    }
    // A query that finds nothing still counts as "ok", so this shows whether the query was
    // permitted and not what it returned.
    std::string query(HttpCloud& c, const Query& q) {
        auto r = wait<Result<QuerySnapshot>>([&](auto done) { c.getQuery(q, done); });
        return r.ok() ? "ok" : r.error().code;
    }
    // Waits for the first answer of a listener and then ends it. The registration and the flag are
    // held by shared_ptr because the callback needs them after this lambda has returned, and the
    // registration is assigned only when addDocumentListener returns.
    std::string listen(HttpCloud& c, const std::string& path) {
        auto r = wait<Result<DocumentSnapshot>>([&](auto done) {
            auto reg = std::make_shared<ListenerRegistration>();
            auto delivered = std::make_shared<bool>(false);
            *reg = c.addDocumentListener(path, [done, reg, delivered](Result<DocumentSnapshot> result) {
                // A listener can fire again, but done must be called once, so later results are
                // dropped.
                if (*delivered) return;
                *delivered = true;
                reg->remove();
                done(result);
            });
        });
        return r.ok() ? (r->exists ? "ok" : "missing") : r.error().code;
    }
};

// Who may do what: signed-out callers are refused everywhere, a user reaches only their own
// trees, the catalogue is read-only, and storage is per user.
TEST_F(AccessMatrixTest, EveryActorPathFamilyAndOperation) {
    auto owner = signedIn("owner");
    auto other = signedIn("other");
    auto none = client("none");
    // All private paths below are built from the owner's uid, which makes them foreign to the
    // other two clients.
    const std::string uid = owner->currentUser()->uid;

    struct Family {
        std::string document;
        Query query;
        // Expected outcome of get, query, listen, set, delete: 'o' allowed, 'd' refused, 'm' answered
        // exactly as for a missing document (someone else's data reveals nothing).
        std::string owner, other;
    };
    // For example, "mdddd" lets another user's get look like a missing document and refuses the
    // rest. "odooo" lets the owner reach its own token document but not query the whole fcmTokens
    // collection. In the last row both users may read and neither may write.
    const std::vector<Family> families{
        {"userModels/" + uid + "/models/m1", Query("userModels/" + uid + "/models"), "ooooo", "mdddd"},
        {"userModels/" + uid + "/models/m1/packs/p1", Query("userModels/" + uid + "/models/m1/packs"),
         "ooooo", "mdddd"},
        {"videoModels/" + uid + "/models/v1", Query("videoModels/" + uid + "/models"), "ooooo", "mdddd"},
        {"fcmTokens/" + uid, Query("fcmTokens"), "odooo", "mdddd"},
        {"userVideoId/video-" + uid, Query("userVideoId").whereEqualTo("userId", uid), "ooooo", "mdmdd"},
        {"realisticAiCategories/c1", Query("realisticAiCategories"), "ooodd", "ooodd"},
    };
    // The userId field has to hold the owner's uid, because the userVideoId query filters on it.
    const Fields fields{{"userId", uid}, {"x", 1}};
    for (const auto& f : families) {
        // Position 3 is set. Families the owner may write are filled first, so that an answer of
        // "missing" to another user is given about a document that exists. The catalogue cannot be
        // filled this way.
        if (f.owner[3] == 'o') {
            ASSERT_FALSE(waitDone([&](auto done) { owner->setDocument(f.document, fields, done); }))
                << f.document;
        }
    }

    // Deviations are collected and reported together at the end, so one run shows the whole
    // pattern of a broken rule.
    std::vector<std::string> mismatches;
    auto check = [&](const std::string& who, const std::string& op, const std::string& path,
                     const std::string& got, char expected) {
        // 'o' also accepts "missing", since the read was allowed even if nothing was there, as can
        // happen in the catalogue. 'm' accepts "not-found" as well, the form an absence takes as
        // an error code. A refusal must carry the code that fits the caller: "unauthenticated"
        // when signed out, "permission-denied" otherwise.
        bool ok = expected == 'o'   ? got == "ok" || got == "missing"
                  : expected == 'm' ? got == "missing" || got == "not-found"
                                    : got == (who == "none" ? "unauthenticated" : "permission-denied");
        if (!ok) mismatches.push_back(who + " " + op + " " + path + ": " + got);
    };
    // The characters of expected are used in the order of the calls. Delete comes last because the
    // reads before it need the document.
    auto run = [&](HttpCloud& c, const std::string& who, const Family& f, const std::string& expected) {
        check(who, "get", f.document, get(c, f.document), expected[0]);
        check(who, "query", f.query.collection(), query(c, f.query), expected[1]);
        check(who, "listen", f.document, listen(c, f.document), expected[2]);
        check(who, "set", f.document,
              outcome(waitDone([&](auto d) { c.setDocument(f.document, fields, d); })), expected[3]);
        check(who, "delete", f.document, outcome(waitDone([&](auto d) { c.deleteDocument(f.document, d); })),
              expected[4]);
    };
    for (const auto& f : families) {
        run(*none, "none", f, "ddddd");
        run(*other, "other", f, f.other);
        // The owner reads the document back after these two rounds and before its own, which
        // deletes it.
        if (f.owner[3] == 'o') {
            // Refused writes changed nothing.
            auto still =
                wait<Result<DocumentSnapshot>>([&](auto done) { owner->getDocument(f.document, done); });
            if (!still.ok() || !still->exists || still->fields != fields)
                mismatches.push_back("changed by a refused write: " + f.document);
        }
        run(*owner, "owner", f, f.owner);
    }

    // Storage: upload, download URL, delete.
    const std::string object = uid + "/selfie.jpg";
    const std::vector<std::uint8_t> bytes{0xff, 0xd8, 0xff};
    // The object must exist before the others try, so that "missing" for a foreign download hides
    // something real.
    ASSERT_FALSE(waitDone([&](auto done) { owner->upload(object, bytes, "image/jpg", done); }));
    // The three letters stand for upload, download URL and delete, in that order.
    auto runStorage = [&](HttpCloud& c, const std::string& who, const std::string& expected) {
        check(who, "upload", object,
              outcome(waitDone([&](auto d) { c.upload(object, bytes, "image/jpg", d); })), expected[0]);
        auto url = wait<Result<std::string>>([&](auto done) { c.downloadURL(object, done); });
        check(who, "download", object, url.ok() ? "ok" : url.error().code, expected[1]);
        check(who, "delete", object, outcome(waitDone([&](auto d) { c.deleteObject(object, d); })),
              expected[2]);
    };
    runStorage(*none, "none", "ddd");
    runStorage(*other, "other", "dmd");
    // Last, because this round deletes the object.
    runStorage(*owner, "owner", "ooo");

    // The lambda is called on the spot and builds the list only when the expectation fails.
    EXPECT_TRUE(mismatches.empty()) << [&] {
        std::string all;
        for (const auto& m : mismatches)
            all += "\n  " + m;
        return all;
    }();
}

// The client refuses to send without a user; the server must refuse on its own too.
TEST_F(AccessMatrixTest, ServerRefusesRequestsWithoutAValidToken) {
    // The account is real and the paths are its own, so the lack of a valid token is the one
    // reason for refusal.
    auto owner = signedIn("owner");
    const std::string uid = owner->currentUser()->uid;
    const std::string base = server->baseURL();
    struct Request {
        const char* method;
        std::string target;
        std::string body;
    };
    // Covers documents, queries, listening, storage, functions and account deletion. This test
    // writes none of the named documents or objects, so a 401 also shows that the token is checked
    // before anything is looked up.
    const std::array requests{
        Request{"GET", "/v1/documents/userModels/" + uid + "/models/m1", ""},
        Request{"PUT", "/v1/documents/userModels/" + uid + "/models/m1", R"({"fields":{"a":1}})"},
        Request{"DELETE", "/v1/documents/userModels/" + uid + "/models/m1", ""},
        Request{"POST", "/v1/query", R"({"collection":"userModels/)" + uid + R"(/models"})"},
        Request{"GET", "/v1/listen?document=fcmTokens%2F" + uid, ""},
        Request{"PUT", "/v1/storage/" + uid + "/x.jpg", "abc"},
        Request{"GET", "/v1/storage/" + uid + "/x.jpg?alt=url", ""},
        Request{"POST", "/v1/functions/getResult", R"({"data":{}})"},
        Request{"POST", "/v1/accounts:delete", ""},
    };
    // A well-filled token that this test did not get from the server, as opposed to the empty one
    // tried first.
    const std::string forged(64, 'a');
    for (const auto& r : requests) {
        // Both attempts must give 401, so a made-up token fares no better than none.
        EXPECT_EQ(rawRequest(r.method, base + r.target, "", r.body).status, 401)
            << r.method << " " << r.target;
        EXPECT_EQ(rawRequest(r.method, base + r.target, forged, r.body).status, 401)
            << r.method << " " << r.target;
    }
}

} // namespace
