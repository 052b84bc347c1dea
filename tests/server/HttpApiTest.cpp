// The HTTP API over raw sockets: operations, the bad-input table, the access matrix, listeners.
#include "TestServer.h"

#include "Cloud/Json.h"
#include "Server/Documents.h"
#include "Server/FunctionRegistry.h"
#include "Server/JobQueue.h"
#include "Server/ObjectStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace servertest;
using nlohmann::json;

namespace {

// The false turns off the parser's exceptions: a body that is not JSON, such as an empty one,
// comes back as a discarded value instead.
json parse(const Reply& reply) {
    return json::parse(reply.body, nullptr, false);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" in "ba" gives "baa" and ends. The searched text must not be
// empty, since it would match at each position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// Cuts the payload out of one server-sent event. In "id: 1\ndata: {}\n" the marker starts at 6 and
// the next line break is at 14, so 14 - 6 - 6 = 2 characters, "{}", are returned. An event without
// data, such as a keep-alive comment, gives an empty text.
std::string dataOf(const std::string& event) {
    auto start = event.find("data: ");
    if (start == std::string::npos) return {};
    return event.substr(start + 6, event.find('\n', start) - start - 6);
}

// GoogleTest builds a new fixture for each test, so the tests share no accounts, documents or
// streams. Tests that need other options or handlers make their own TestServer instead.
class HttpApiTest : public ::testing::Test {
  protected:
    // Heartbeats five times a second let a test see a keep-alive without a long wait.
    TestServer server{
        [](server::ServerOptions& o) { o.heartbeatSeconds = 0.2; },
        [](server::Server& s) {
            // Sends back the uid the server passed in, so a test can see whom the bearer token was
            // taken for.
            s.functions().add("echo",
                              [](const std::string& uid, const cloud::Value& data,
                                 server::FunctionContext&) -> server::FunctionResult {
                                  return cloud::Value(cloud::Value::Map{{"uid", uid}, {"data", data}});
                              });
            s.functions().add("refuse",
                              [](const std::string&, const cloud::Value&,
                                 server::FunctionContext&) -> server::FunctionResult {
                                  return server::FunctionError::invalidArgument("prompt is empty");
                              });
            // The exception text serves as a marker: the test looks for it in the reply, where it
            // must not appear.
            s.functions().add("crash",
                              [](const std::string&, const cloud::Value&, server::FunctionContext&)
                                  -> server::FunctionResult { throw std::runtime_error("secret detail"); });
            // Stands for a callable that changes data: it writes through the same Documents the
            // listeners watch, so its write must show up in an open stream.
            s.functions().add("train",
                              [](const std::string& uid, const cloud::Value& data,
                                 server::FunctionContext& context) -> server::FunctionResult {
                                  // The model id comes from the caller and is joined in as it is;
                                  // Path::parse decides whether the result is a usable path, and
                                  // the next check turns a refusal into an error for the caller.
                                  auto path = cloud::Path::parse("userModels/" + uid + "/models/" +
                                                                 data["modelId"].asString());
                                  if (!path) return server::FunctionError::invalidArgument("bad model id");
                                  context.documents.merge(*path, {{"status", cloud::Value(3)}});
                                  return cloud::Value(cloud::Value::Map{
                                      {"body", cloud::Value::Map{{"modelId", data["modelId"]}}}});
                              });
        }};
    // Members are initialised in the order of their declaration, so port must stay below server.
    unsigned short port = server.port();
};

// Walks one document through set, merge, update and delete, each step building on the fields the
// step before left.
TEST_F(HttpApiTest, DocumentsRoundTripKeepIntegersDoublesAndTextsApart) {
    User a = server.signIn();
    std::string doc = "/v1/documents/userModels/" + a.uid + "/models/m1";
    auto put = request(port, "PUT", doc, a.token, R"({"fields":{"i":3,"d":3.0,"t":"3","m":{"x":1,"y":2}}})");
    ASSERT_EQ(put.status, 200) << put.body;
    // The merge goes into nested maps: {"x":1,"y":2} with {"y":5} becomes {"x":1,"y":5}. The null
    // for n is stored as a value and does not remove the field.
    auto merged = request(port, "PUT", doc + "?merge=true", a.token, R"({"fields":{"m":{"y":5},"n":null}})");
    ASSERT_EQ(merged.status, 200) << merged.body;
    auto got = parse(request(port, "GET", doc, a.token));
    EXPECT_EQ(got["fields"], json::parse(R"({"i":3,"d":3.0,"t":"3","m":{"x":1,"y":5},"n":null})"));
    // The comparison above treats 3 and 3.0 as equal, so the number types need checks of their
    // own.
    EXPECT_TRUE(got["fields"]["i"].is_number_integer());
    EXPECT_TRUE(got["fields"]["d"].is_number_float());
    EXPECT_EQ(got["id"], "m1");

    // Unlike the merge above, an update does not look inside a map: x and y are gone and z alone
    // is left.
    auto patched = request(port, "PATCH", doc, a.token, R"({"fields":{"m":{"z":1}}})");
    EXPECT_EQ(parse(patched)["fields"]["m"], json::parse(R"({"z":1})"))
        << "update replaces named fields whole";
    // The added x names a document m1x that was never written. PATCH needs an existing document,
    // whereas PUT creates one.
    EXPECT_EQ(request(port, "PATCH", doc + "x", a.token, R"({"fields":{"a":1}})").status, 404);
    EXPECT_EQ(request(port, "GET", doc + "x", a.token).status, 404) << "a failed update creates nothing";

    EXPECT_EQ(request(port, "DELETE", doc, a.token).status, 200);
    EXPECT_EQ(request(port, "GET", doc, a.token).status, 404);
    EXPECT_EQ(request(port, "DELETE", doc, a.token).status, 200) << "deleting twice is not an error";
}

TEST_F(HttpApiTest, QueryFiltersOrdersAndLimits) {
    User a = server.signIn();
    std::string packs = "userModels/" + a.uid + "/models/m/packs";
    // The rows differ where the queries look: p4 has no packDate, p3 holds its status as text, and
    // p2 is earlier in the day than p1, so order by date differs from order by id.
    const std::array<std::pair<const char*, const char*>, 4> rows = {{
        {"p1", R"({"packDate":"2024-03-05 14:07:09 +0000","status":3})"},
        {"p2", R"({"packDate":"2024-03-05 09:15:00 +0000","status":1})"},
        {"p3", R"({"packDate":"2024-03-06 00:00:00 +0000","status":"3"})"},
        {"p4", R"({"status":3})"},
    }};
    for (auto [id, fields] : rows)
        ASSERT_EQ(request(port, "PUT", "/v1/documents/" + packs + "/" + id, a.token,
                          std::string(R"({"fields":)") + fields + "}")
                      .status,
                  200);
    // Runs one query and returns the document ids in the order of the answer, so a comparison
    // checks both the selection and the sequence. A failed query yields an empty list.
    auto ids = [&](const std::string& body) {
        std::vector<std::string> out;
        json answer = parse(request(port, "POST", "/v1/query", a.token, body));
        for (auto& d : answer["documents"])
            out.push_back(d["id"]);
        return out;
    };
    EXPECT_EQ(ids(R"({"collection":")" + packs + R"("})"),
              (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    // Ordering by a field leaves out documents without it, so p4 is missing. The dates share one
    // layout and one zone, so their text order is also their time order: 09:15 comes before 14:07.
    EXPECT_EQ(ids(R"({"collection":")" + packs + R"(","orderBy":{"field":"packDate"}})"),
              (std::vector<std::string>{"p2", "p1", "p3"}));
    // The limit counts after sorting: descending order puts p3 first, and that one is kept.
    EXPECT_EQ(ids(R"({"collection":")" + packs +
                  R"(","orderBy":{"field":"packDate","descending":true},"limit":1})"),
              (std::vector<std::string>{"p3"}));
    EXPECT_EQ(ids(R"({"collection":")" + packs + R"(","where":{"field":"status","equals":3}})"),
              (std::vector<std::string>{"p1", "p4"}))
        << "the text \"3\" does not equal the integer 3";
}

// Covers three sources of change: a request, server code, and a write in another collection that
// must stay unseen.
TEST_F(HttpApiTest, ListenerGetsSnapshotAtOnceThenAfterEveryChange) {
    User a = server.signIn();
    std::string collection = "userModels/" + a.uid + "/models";
    // The stream occupies this connection for the whole test, so the writes below go through
    // request() instead.
    Connection stream(port);
    stream.send(buildRequest("GET", "/v1/listen?collection=" + collection + "&orderBy=n", a.token, ""));
    auto head = stream.readReply();
    ASSERT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-type"], "text/event-stream");
    // Nothing has been written yet; the empty list is the starting state, which a client gets
    // without waiting for a change.
    EXPECT_EQ(json::parse(dataOf(stream.nextEvent())), json::parse(R"({"documents":[]})"));

    ASSERT_EQ(
        request(port, "PUT", "/v1/documents/" + collection + "/b", a.token, R"({"fields":{"n":2}})").status,
        200);
    EXPECT_EQ(json::parse(dataOf(stream.nextEvent()))["documents"].size(), 1u);
    // Server code writes through Documents; listeners see those writes as well.
    server.server().documents().set(*cloud::Path::parse(collection + "/a"), {{"n", cloud::Value(1)}});
    // Each event carries the full result and not just the difference. With orderBy=n, document a
    // with 1 comes before b with 2, although b was written first.
    auto both = json::parse(dataOf(stream.nextEvent()))["documents"];
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["id"], "a");
    // A write elsewhere does not wake this listener; the next event is the delete, after keep-alives.
    request(port, "PUT", "/v1/documents/userModels/" + a.uid + "/other/x", a.token, R"({"fields":{}})");
    request(port, "DELETE", "/v1/documents/" + collection + "/a", a.token);
    std::string event;
    do
        event = stream.nextEvent();
    while (event.rfind(": keep-alive", 0) == 0);
    // Document b is what remains. Had the write under "other" woken the listener, the next event
    // would still have held two documents.
    EXPECT_EQ(json::parse(dataOf(event))["documents"].size(), 1u);
}

// Follows a single document that does not exist at first: the stream shows it as an empty list,
// then as a list of one.
TEST_F(HttpApiTest, DocumentListenerSeesCallableWritesAndHeartbeats) {
    User a = server.signIn();
    Connection stream(port);
    stream.send(buildRequest("GET", "/v1/listen?document=userModels/" + a.uid + "/models/m9", a.token, ""));
    ASSERT_EQ(stream.readReply().status, 200);
    EXPECT_EQ(json::parse(dataOf(stream.nextEvent()))["documents"].size(), 0u);
    auto reply = request(port, "POST", "/v1/functions/train", a.token, R"({"data":{"modelId":"m9"}})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(parse(reply)["result"]["body"]["modelId"], "m9");
    // The callable has already answered, so the event for its write may have been waiting in the
    // socket; reading it now loses nothing.
    EXPECT_EQ(json::parse(dataOf(stream.nextEvent()))["documents"][0]["fields"]["status"], 3);
    // Nothing is written after the callable, so the next thing on the stream has to be a
    // heartbeat.
    EXPECT_EQ(stream.nextEvent().rfind(": keep-alive", 0), 0u);
}

// A callable can fail in three ways, each with its own status: it refuses with 400, it throws with
// 500, or it does not exist with 404. A call without a token gets 401.
TEST_F(HttpApiTest, FunctionsAnswerResultsAndErrorsWithMatchingStatus) {
    User a = server.signIn();
    auto echo =
        request(port, "POST", "/v1/functions/echo", a.token, R"({"data":{"prompt":"cat","width":512}})");
    ASSERT_EQ(echo.status, 200);
    EXPECT_EQ(parse(echo)["result"]["uid"], a.uid);
    EXPECT_EQ(parse(echo)["result"]["data"]["width"], 512);
    auto refuse = request(port, "POST", "/v1/functions/refuse", a.token, R"({"data":null})");
    EXPECT_EQ(refuse.status, 400);
    EXPECT_EQ(parse(refuse)["error"]["status"], "INVALID_ARGUMENT");
    EXPECT_EQ(parse(refuse)["error"]["message"], "prompt is empty");
    auto crash = request(port, "POST", "/v1/functions/crash", a.token, "{}");
    EXPECT_EQ(crash.status, 500);
    EXPECT_EQ(crash.body.find("secret detail"), std::string::npos) << "internal details stay in the log";
    EXPECT_EQ(request(port, "POST", "/v1/functions/missing", a.token, "{}").status, 404);
    EXPECT_EQ(request(port, "POST", "/v1/functions/echo", "", "{}").status, 401);
}

TEST_F(HttpApiTest, StorageUploadDownloadUrlAndDelete) {
    User a = server.signIn();
    // The length is passed because the bytes contain a zero, at which a plain C string would end:
    // four bytes, then "jpeg", then three more make 11. The line break and the zero would reveal
    // an upload handled as text.
    std::string bytes("\xff\xd8\xff\x00jpeg\r\n\x01", 11);
    auto put = request(port, "PUT", "/v1/storage/" + a.uid + "/p.jpg", a.token, bytes, "image/jpg");
    ASSERT_EQ(put.status, 200) << put.body;
    EXPECT_EQ(parse(put)["size"], 11);
    EXPECT_EQ(parse(put)["contentType"], "image/jpg");
    std::string url =
        parse(request(port, "GET", "/v1/storage/" + a.uid + "/p.jpg?alt=url", a.token))["downloadURL"];
    // Asking again for the URL must not issue a new one, or links already handed out would stop
    // matching.
    EXPECT_EQ(url, parse(put)["downloadURL"]);
    // The URL is absolute; the part from "/v1/" on is what a request line needs.
    std::string target = url.substr(url.find("/v1/"));

    auto download = request(port, "GET", target); // no bearer token
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, bytes);
    EXPECT_EQ(download.headers["content-type"], "image/jpg");
    EXPECT_TRUE(server.server().storage().objectForURL(url).has_value());
    // The last digit of the token changed, whatever it was.
    const std::string other = url.back() == '0' ? "1" : "0";
    EXPECT_EQ(request(port, "GET", target.substr(0, target.size() - 1) + other).status, 404)
        << "a wrong token answers like a missing object";
    // The lookup inside the server must check the token as strictly as the HTTP route does.
    EXPECT_FALSE(server.server().storage().objectForURL(url.substr(0, url.size() - 1) + other));

    EXPECT_EQ(request(port, "DELETE", "/v1/storage/" + a.uid + "/p.jpg", a.token).status, 200);
    // The download URL dies with its object, although its token was right a moment ago.
    EXPECT_EQ(request(port, "GET", target).status, 404);
    // Deleting a missing object is an error here, while a missing document may be deleted again
    // with 200.
    EXPECT_EQ(request(port, "DELETE", "/v1/storage/" + a.uid + "/p.jpg", a.token).status, 404);
}

TEST(HttpQueueTest, QueuePositionCountsCallsInFlightAndTheJobsAheadOfANewRequest) {
    // Declared before the server and so destroyed after it: callables and job handlers that are
    // still finishing can use them until the server is gone.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // Holds callables and jobs in place until the test opens the gate. The condition is checked
    // before waiting, so a call that arrives after the opening passes straight through.
    auto block = [&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
    };
    // With one worker exactly one slow.job can run and the others have to stay pending, which
    // makes the count predictable.
    TestServer server([](server::ServerOptions& o) { o.jobWorkers = 1; },
                      [&](server::Server& s) {
                          s.functions().add("slow",
                                            [&](const std::string&, const cloud::Value&,
                                                server::FunctionContext&) -> server::FunctionResult {
                                                block();
                                                return cloud::Value(1);
                                            });
                          // Ties the job kind to the callable, so that queued slow.job entries
                          // count for a question about "slow".
                          s.functions().countJobsAs("slow", {"slow.job"});
                          s.jobs().addHandler("slow.job", [&](const cloud::Value&) { block(); });
                      });
    User a = server.signIn();
    // Returns the number ahead, or a negative value that cannot pass for a count: -1 if the reply
    // has no such field, and the negated HTTP status if the request failed, as in -400 further
    // down.
    auto ahead = [&](const std::string& function) {
        auto reply = request(server.port(), "POST", "/v1/functions/queuePosition", a.token,
                             R"({"data":{"function":")" + function + R"("}})");
        return reply.status == 200 ? parse(reply)["result"].value("ahead", -1) : -reply.status;
    };
    EXPECT_EQ(ahead("slow"), 0);
    // The calls block until the gate opens, so they need threads of their own. Up to the joins the
    // test uses EXPECT and not ASSERT: an early return would destroy threads that can still be
    // joined, which ends the process.
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
        callers.emplace_back(
            [&] { (void)request(server.port(), "POST", "/v1/functions/slow", a.token, "{}"); });
    server.server().jobs().enqueue("slow.job", {});
    server.server().jobs().enqueue("slow.job", {});
    // Due in 3600 seconds, so it stays pending for the whole test, even after the gate has opened.
    server.server().jobs().enqueue("slow.job", {}, 3600);
    bool counted = false;
    // The calls and the worker start in their own time, so the test asks again every 10 ms, up to
    // 500 times. The expected 4 is made of two calls, one running job and one of the two pending
    // ones.
    for (int i = 0; i < 500 && !(counted = ahead("slow") == 4); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Of the other owner's two pending jobs only one takes its turn before a new one of the caller.
    EXPECT_TRUE(counted) << "two calls in flight, one job running and one pending ahead: " << ahead("slow");
    EXPECT_EQ(ahead("echo-nothing"), -400) << "only callables of this server";
    {
        // Changed under the mutex, so a waiter cannot check the old value and then miss the
        // notification.
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    for (auto& c : callers)
        c.join();
    // What is left is the job due in an hour: still pending, it takes its turn before a new one.
    for (int i = 0; i < 500 && ahead("slow") != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ahead("slow"), 1);
}

TEST_F(HttpApiTest, ConfigAndAnalytics) {
    User a = server.signIn();
    // The fixture sets no configuration, so the answer holds an empty map and not an error.
    EXPECT_EQ(parse(request(port, "GET", "/v1/config", a.token)), json::parse(R"({"values":{}})"));
    EXPECT_EQ(request(port, "POST", "/v1/analytics/events", a.token,
                      R"({"name":"pack_opened","parameters":{"n":1}})")
                  .status,
              200);
    EXPECT_EQ(
        request(port, "POST", "/v1/analytics/userProperties", a.token, R"({"name":"country","value":"DE"})")
            .status,
        200);
    // Reads the store directly, because the 200 above tells only that the request was accepted.
    // The refused event further down comes after this count.
    EXPECT_EQ(server.server().store().eventCount(a.uid), 1);
    EXPECT_EQ(server.server().store().userProperty(a.uid, "country"), cloud::Value("DE"));
    // An event without a name is refused even though its parameters are well formed.
    EXPECT_EQ(request(port, "POST", "/v1/analytics/events", a.token, R"({"parameters":{}})").status, 400);
}

TEST(HttpConfigTest, ConfigServesTheGivenValues) {
    TestServer server([](server::ServerOptions& o) {
        // A boolean has to arrive as a JSON boolean; the text "true" would not equal the expected
        // value.
        o.config = {{"onboarding_help_grow", cloud::Value(true)}};
    });
    User a = server.signIn();
    EXPECT_EQ(parse(request(server.port(), "GET", "/v1/config", a.token))["values"]["onboarding_help_grow"],
              true);
}

// ---------------------------------------------------------------------------------------------

struct BadRequest {
    // Shown in the failure message, since the rows share one loop and could not be told apart
    // otherwise.
    const char* name;
    std::string raw; // {TOKEN}, {UID} and {DOC} are filled in
    int status;
};

// Sends each row as raw bytes and expects an error in the common JSON form, then checks that the
// stored document is unchanged and the server still answers.
TEST_F(HttpApiTest, BadInputGetsClearErrorAndChangesNothing) {
    User a = server.signIn();
    User b = server.signIn();
    const std::string doc = "/v1/documents/userModels/" + a.uid + "/models/keep";
    // The document that must survive the table. Many rows aim at it, and one tries to set v to 2
    // with another user's token.
    ASSERT_EQ(request(port, "PUT", doc, a.token, R"({"fields":{"v":1}})").status, 200);
    // These brackets are never closed; the row tests that the parser gives up cleanly and does not
    // run out of stack on 100,000 levels.
    const std::string deep(100000, '[');
    // Well-formed JSON, with 200 arrays opened and closed again, so its depth is the one reason to
    // refuse it.
    const std::string nested = R"({"fields":{"x":)" + std::string(200, '[') + std::string(200, ']') + "}}";
    // The two sizes exercise the header limit differently: 150 fields are a small request that
    // breaks the limit by number, 20,000 are also large in bytes.
    std::string manyHeaders, hugeHeaders;
    for (int i = 0; i < 150; ++i)
        manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    for (int i = 0; i < 20000; ++i)
        hugeHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    // Chunk sizes are hexadecimal: 10000 means 65,536 bytes, and twenty of them make 1,310,720. No
    // length is announced, so the server has to count while it reads.
    std::string chunks;
    for (int i = 0; i < 20; ++i)
        chunks += "10000\r\n" + std::string(0x10000, ' ') + "\r\n";

    // Stops before the blank line that ends the header, so a row can add its own length or coding
    // fields, including contradictory ones.
    const std::string put = "PUT {DOC} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {TOKEN}\r\n";
    // A row breaks one thing and keeps the rest valid, so that its status comes from the intended
    // check. The row with Content-Length 2000000 sends a single byte of body: its 413 has to
    // follow from the announced length, without waiting for the rest.
    const std::vector<BadRequest> table = {
        {"malformed JSON", put + "Content-Length: 9\r\n\r\n{\"fields\"", 400},
        {"body not an object", put + "Content-Length: 2\r\n\r\n[]", 400},
        {"fields not an object", put + "Content-Length: 14\r\n\r\n{\"fields\":\"x\"}", 400},
        {"JSON nested too deep",
         put + "Content-Length: " + std::to_string(nested.size()) + "\r\n\r\n" + nested, 400},
        {"100,000 levels of nesting", put + "Content-Length: 100000\r\n\r\n" + deep, 400},
        {"no token", "PUT {DOC} HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 401},
        {"wrong token",
         "GET {DOC} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + std::string(64, 'a') + "\r\n\r\n", 401},
        {"other scheme", "GET {DOC} HTTP/1.1\r\nHost: x\r\nAuthorization: Basic {TOKEN}\r\n\r\n", 401},
        {"someone else's path",
         "PUT /v1/documents/userModels/{UID}/models/keep HTTP/1.1\r\nHost: x\r\nAuthorization: "
         "Bearer " +
             b.token + "\r\nContent-Length: 18\r\n\r\n{\"fields\":{\"v\":2}}",
         403},
        {"missing document", "GET {DOC}-none HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {TOKEN}\r\n\r\n",
         404},
        {"missing object",
         "GET /v1/storage/{UID}/none HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {TOKEN}\r\n\r\n", 404},
        {"JSON body over the limit", put + "Content-Length: 2000000\r\n\r\n{", 413},
        {"chunked body over the limit", put + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n",
         413},
        {"dot-dot segment",
         "GET /v1/documents/userModels/{UID}/models/.. HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
         "{TOKEN}\r\n\r\n",
         400},
        {"encoded dot-dot",
         "GET /v1/documents/userModels/{UID}/models/%2e%2e HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
         "{TOKEN}\r\n\r\n",
         400},
        {"encoded slash",
         "GET /v1/documents/userModels/{UID}/models/a%2Fb HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
         "{TOKEN}\r\n\r\n",
         400},
        {"empty segment",
         "GET /v1/documents/userModels/{UID}//m HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {TOKEN}\r\n\r\n",
         400},
        {"control character",
         "GET /v1/documents/userModels/{UID}/models/a%01 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
         "{TOKEN}\r\n\r\n",
         400},
        {"bad escape",
         "GET /v1/documents/userModels/{UID}/models/a%zz HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
         "{TOKEN}\r\n\r\n",
         400},
        {"collection as document",
         "GET /v1/documents/userModels/{UID}/models HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
         "{TOKEN}\r\n\r\n",
         400},
        {"storage path escape",
         "PUT /v1/storage/{UID}/../x HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {TOKEN}\r\nContent-Length: "
         "1\r\n\r\nx",
         400},
        {"Content-Length with Transfer-Encoding",
         put + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"two Content-Lengths", put + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"unknown transfer coding", put + "Transfer-Encoding: gzip\r\n\r\n", 400},
        {"malformed request line", "GARBAGE\r\n\r\n", 400},
        {"malformed chunk", put + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"too many header fields", "GET /healthz HTTP/1.1\r\n" + manyHeaders + "\r\n", 431},
        {"20,000 header fields", "GET /healthz HTTP/1.1\r\n" + hugeHeaders + "\r\n", 431},
        {"header line too long", "GET /healthz HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n",
         431},
        {"query without collection",
         "POST /v1/query HTTP/1.1\r\nAuthorization: Bearer {TOKEN}\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"query on a document path",
         "POST /v1/query HTTP/1.1\r\nAuthorization: Bearer {TOKEN}\r\nContent-Length: "
         "33\r\n\r\n{\"collection\":\"userModels/{UID}\"}",
         400},
        {"listen without target", "GET /v1/listen HTTP/1.1\r\nAuthorization: Bearer {TOKEN}\r\n\r\n", 400},
        {"listen with bad whereEquals",
         "GET /v1/listen?collection=userModels/{UID}/models&whereField=a&whereEquals=%7B "
         "HTTP/1.1\r\nAuthorization: Bearer {TOKEN}\r\n\r\n",
         400},
        {"repeated query parameter",
         "GET /v1/listen?document=a/b&document=c/d HTTP/1.1\r\nAuthorization: Bearer {TOKEN}\r\n\r\n", 400},
        {"unknown endpoint", "GET /v1/nothing HTTP/1.1\r\nAuthorization: Bearer {TOKEN}\r\n\r\n", 404},
        {"wrong method", "DELETE /v1/query HTTP/1.1\r\nAuthorization: Bearer {TOKEN}\r\n\r\n", 405},
    };
    for (const auto& row : table) {
        // The document path already contains the first user's uid. The row for someone else's path
        // carries the second user's token directly, while {UID} still becomes the first user's.
        std::string raw =
            replaceAll(replaceAll(replaceAll(row.raw, "{DOC}", doc), "{TOKEN}", a.token), "{UID}", a.uid);
        Reply reply = servertest::exchange(port, raw);
        EXPECT_EQ(reply.status, row.status) << row.name << ": " << reply.body;
        if (reply.status >= 400) {
            // Parsed without exceptions, so a body that is not JSON fails the expectation below
            // under the name of its row and does not abort the loop.
            auto body = json::parse(reply.body, nullptr, false);
            EXPECT_TRUE(body.contains("error") && body["error"].contains("status") &&
                        body["error"].contains("message"))
                << row.name << ": " << reply.body;
        }
    }
    // v is still 1, so neither the second user's PUT nor a malformed one got through.
    EXPECT_EQ(parse(request(port, "GET", doc, a.token))["fields"], json::parse(R"({"v":1})"));
    EXPECT_EQ(request(port, "GET", "/healthz").status, 200) << "the server is still up";
}

// Checks the healthy answer first, then takes the object folder away and puts it back, with the
// same server running throughout.
TEST_F(HttpApiTest, HealthSaysWhetherTheStoreAndTheObjectStorageAnswer) {
    auto healthy = request(port, "GET", "/healthz");
    EXPECT_EQ(healthy.status, 200);
    EXPECT_EQ(parse(healthy), json::parse(R"({"status":"ok","store":"ok","objects":"ok"})"));
    // (The bucket's failures are the S3 tests'.)
    if (onEngines()) return;

    // The objects' folder gone (an unmounted volume): a load balancer takes this server out.
    auto objects = server.dataFolder() / "objects";
    auto aside = server.dataFolder() / "objects-aside";
    // Renamed and not deleted, so the same folder can return. The name moves aside at once, and
    // the server finds nothing under the old one.
    std::filesystem::rename(objects, aside);
    auto broken = request(port, "GET", "/healthz");
    // Moved back before the first check on the reply, so the folder is in place whatever the
    // checks find.
    std::filesystem::rename(aside, objects);
    EXPECT_EQ(broken.status, 503);
    // The store still reports ok: the two parts are judged separately, and one failing part is
    // enough for 503.
    EXPECT_EQ(parse(broken), json::parse(R"({"status":"unavailable","store":"ok","objects":"unavailable"})"));
    EXPECT_EQ(broken.body.find(server.dataFolder().string()), std::string::npos) << "no paths to strangers";

    EXPECT_EQ(request(port, "GET", "/healthz").status, 200) << "back once the folder is";
}

// Sends two requests over one socket. The second can be understood only if the server found the
// exact end of the chunked body before it.
TEST_F(HttpApiTest, KeepAliveServesSeveralRequestsOnOneConnectionAndChunkedBodies) {
    User a = server.signIn();
    Connection c(port);
    std::string doc = "/v1/documents/userModels/" + a.uid + "/models/c";
    std::string body = R"({"fields":{"v":7}})";
    // The body has 18 bytes, sent as a chunk of 5 and one of d, which is 13 in hexadecimal. The
    // cut falls inside the word "fields", so the chunks must be joined before parsing; the chunk
    // of size 0 ends the body.
    c.send("PUT " + doc + " HTTP/1.1\r\nAuthorization: Bearer " + a.token +
           "\r\nTransfer-Encoding: chunked\r\n\r\n" + "5\r\n" + body.substr(0, 5) + "\r\n" + "d\r\n" +
           body.substr(5) + "\r\n0\r\n\r\n");
    EXPECT_EQ(c.readReply().status, 200);
    c.send("GET " + doc + " HTTP/1.1\r\nAuthorization: Bearer " + a.token + "\r\n\r\n");
    auto reply = c.readReply();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(parse(reply)["fields"]["v"], 7);
}

TEST(HttpLimitsTest, StreamsPerUserAreCapped) {
    // A cap of two keeps the test small: two streams fill it and a third must be refused.
    TestServer server([](server::ServerOptions& o) { o.maxStreamsPerUser = 2; });
    User a = server.signIn();
    User b = server.signIn();
    std::string target = "/v1/listen?document=userModels/" + a.uid + "/models/m";
    // Held by pointer, so that removing an element destroys its Connection and frees that one
    // stream while the other stays open.
    std::vector<std::unique_ptr<Connection>> open;
    for (int i = 0; i < 2; ++i) {
        open.push_back(std::make_unique<Connection>(server.port()));
        open.back()->send(buildRequest("GET", target, a.token, ""));
        // Waiting for the head makes sure this stream has been accepted before the next one
        // starts; otherwise the third request could arrive before the cap is reached.
        ASSERT_EQ(open.back()->readReply().status, 200);
    }
    EXPECT_EQ(request(server.port(), "GET", target, a.token).status, 429);
    // The second user reads a collection open to any signed-in user, so a refusal here could come
    // only from the cap.
    auto other = request(server.port(), "GET", "/v1/listen?collection=realisticAiCategories", b.token);
    EXPECT_EQ(other.status, 200) << "the cap is per user";
    open.pop_back();
    // The closed stream's slot comes back once the server notices the close.
    for (int i = 0; i < 200 && server.server().openStreams() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Connection again(server.port());
    again.send(buildRequest("GET", target, a.token, ""));
    EXPECT_EQ(again.readReply().status, 200);
}

TEST(HttpLimitsTest, SlowHeaderIsCutOffAtTheDeadline) {
    TestServer server([](server::ServerOptions& o) { o.headerTimeoutSeconds = 0.3; });
    Connection c(server.port());
    // The header field is left unfinished and no blank line follows, so the server cannot start on
    // the request and has to rely on its deadline.
    c.send("GET /healthz HTTP/1.1\r\nX-Slow: ");
    // Five seconds are far more than the deadline of 0.3, which leaves room for a slow machine.
    EXPECT_TRUE(c.closedByPeer(std::chrono::seconds(5)));
}

// ---------------------------------------------------------------------------------------------

enum class Who { none, owner, other };
// Failure messages print both enums as numbers: get is 0 and remove is 4, none is 0, owner 1 and
// other 2.
enum class Op { get, query, listen, set, remove };

// One kind of path with the access it grants. There is no flag for writes by others, because the
// test expects them to be refused for every family.
struct Family {
    const char* name;
    std::string document;   // with {OWNER}
    std::string collection; // query/listen target, with {OWNER}
    std::string setFields;  // for a set by the caller, with {CALLER}
    // Needed where ownership lies in a field and not in the path: the query has to limit itself to
    // the owner's documents to be allowed.
    std::string where;      // query condition (JSON), or empty
    bool ownerReads, ownerWrites, othersRead;
};

// Tries each family with each caller and each operation, and derives the expected status from the
// three flags of the family.
TEST_F(HttpApiTest, AccessMatrixNobodyGetsInWhereTheyDoNotBelong) {
    User owner = server.signIn();
    User other = server.signIn();
    // In most rows the owner's uid is part of the path. userVideoId goes by its userId field,
    // realisticAiCategories may be read by any signed-in user but written by none, and the last
    // row is closed even to the user whose uid it contains.
    const std::vector<Family> families = {
        {"userModels", "userModels/{OWNER}/models/m", "userModels/{OWNER}/models", R"({"status":1})", "",
         true, true, false},
        {"packs", "userModels/{OWNER}/models/m/packs/p", "userModels/{OWNER}/models/m/packs",
         R"({"status":1})", "", true, true, false},
        {"videoModels", "videoModels/{OWNER}/models/v", "videoModels/{OWNER}/models", R"({"status":1})", "",
         true, true, false},
        {"fcmTokens", "fcmTokens/{OWNER}", "", R"({"fcmToken":"t"})", "", true, true, false},
        {"userVideoId", "userVideoId/vid-1", "userVideoId", R"({"userId":"{CALLER}"})",
         R"({"field":"userId","equals":"{OWNER}"})", true, true, false},
        {"realisticAiCategories", "realisticAiCategories/c", "realisticAiCategories", R"({"name":"x"})", "",
         true, false, true},
        {"elsewhere", "secrets/{OWNER}", "secrets", R"({"a":1})", "", false, false, false},
    };
    const std::array<Op, 5> ops = {Op::get, Op::query, Op::listen, Op::set, Op::remove};
    for (const auto& family : families) {
        // {OWNER} stands for the same user whoever calls, so the other user's requests still aim
        // at the owner's data. {CALLER} is the sender, and becomes empty when there is no token.
        auto fill = [&](std::string text, const User* caller) {
            text = replaceAll(text, "{OWNER}", owner.uid);
            return replaceAll(text, "{CALLER}", caller ? caller->uid : "");
        };
        // Seed as server code, which no rule limits.
        auto seed = [&] {
            // Filled in with the owner as caller, so that a userVideoId document belongs to the
            // owner before anyone tries it.
            auto fields = cloud::json::parseValue(fill(family.setFields, &owner));
            server.server().documents().set(*cloud::Path::parse(fill(family.document, nullptr)),
                                            fields->asMap());
        };
        for (Who who : {Who::none, Who::other, Who::owner}) {
            const User* caller = who == Who::owner ? &owner : who == Who::other ? &other : nullptr;
            std::string token = caller ? caller->token : "";
            for (Op op : ops) {
                // Repeated before each operation, since a set or a remove that succeeded would
                // leave the next operation with a changed or missing document, and a 404 could
                // then have two causes.
                seed();
                bool reads = who == Who::owner ? family.ownerReads : family.othersRead;
                bool writes = who == Who::owner && family.ownerWrites;
                // A read of someone else's document answers as a missing one; a listener on someone
                // else's userVideoId document streams it as missing.
                bool ownerField = family.name == std::string("userVideoId");
                // The first condition that holds decides. For the other user on userModels the
                // flags say no, so get expects 404 and listen, query, set and remove expect 403;
                // on userVideoId the listen expects 200 instead.
                int expected = who == Who::none                                         ? 401
                               : ((op == Op::set || op == Op::remove) ? writes : reads) ? 200
                               : op == Op::get                                          ? 404
                               : op == Op::listen && ownerField                         ? 200
                                                                                        : 403;
                std::string doc = fill(family.document, caller);
                std::string collection = fill(family.collection, caller);
                Reply reply;
                switch (op) {
                case Op::get:
                    reply = request(port, "GET", "/v1/documents/" + doc, token);
                    break;
                case Op::query: {
                    // The continue belongs to the loop over the operations, so the check after the
                    // switch is skipped as well.
                    if (collection.empty()) continue; // fcmTokens has no collection reads at all
                    std::string body = R"({"collection":")" + collection + "\"";
                    // The condition names the owner even when the other user asks, so that user's
                    // query for the owner's videos has to end in 403.
                    if (!family.where.empty()) body += R"(,"where":)" + fill(family.where, caller);
                    reply = request(port, "POST", "/v1/query", token, body + "}");
                    break;
                }
                case Op::listen: {
                    // A granted listen does not end by itself. Reading the head is enough for the
                    // status, and leaving this block closes the stream.
                    Connection c(port);
                    c.send(buildRequest("GET", "/v1/listen?document=" + doc, token, ""));
                    reply = c.readReply();
                    break;
                }
                case Op::set:
                    // The other user sends their own uid as userId here, so for userVideoId the
                    // refusal must come from the stored document and not from the fields sent.
                    reply = request(port, "PUT", "/v1/documents/" + doc, token,
                                    R"({"fields":)" + fill(family.setFields, caller) + "}");
                    break;
                case Op::remove:
                    reply = request(port, "DELETE", "/v1/documents/" + doc, token);
                    break;
                }
                EXPECT_EQ(reply.status, expected) << family.name << " op " << static_cast<int>(op) << " by "
                                                  << static_cast<int>(who) << ": " << reply.body;
            }
        }
    }
    // Collection reads of the whole family root are nobody's.
    for (const char* root : {"userModels", "videoModels", "fcmTokens", "userVideoId"})
        EXPECT_EQ(
            request(port, "POST", "/v1/query", owner.token, std::string(R"({"collection":")") + root + "\"}")
                .status,
            403)
            << root;
}

// For this collection the rule looks at two owners: the one in the stored document and the one in
// the new fields. Each refused request below gets at least one of them wrong.
TEST_F(HttpApiTest, UserVideoIdCannotBeTakenOverOrGivenAway) {
    User a = server.signIn();
    User b = server.signIn();
    ASSERT_EQ(request(port, "PUT", "/v1/documents/userVideoId/v1", a.token,
                      R"({"fields":{"userId":")" + a.uid + "\"}}")
                  .status,
              200);
    // The document v2 does not exist yet, so the new fields alone have to cause the refusal.
    EXPECT_EQ(request(port, "PUT", "/v1/documents/userVideoId/v2", a.token,
                      R"({"fields":{"userId":")" + b.uid + "\"}}")
                  .status,
              403)
        << "a document for someone else";
    // The new fields name the caller and would pass on their own; the stored userId, which is the
    // first user's, must stop the write.
    EXPECT_EQ(request(port, "PUT", "/v1/documents/userVideoId/v1?merge=true", b.token,
                      R"({"fields":{"userId":")" + b.uid + "\"}}")
                  .status,
              403)
        << "taking over someone else's";
    // The reverse case: the caller owns the stored document, but the result would belong to
    // someone else.
    EXPECT_EQ(request(port, "PATCH", "/v1/documents/userVideoId/v1", a.token, R"({"fields":{"userId":"x"}})")
                  .status,
              403)
        << "giving one's own away";
    // whereEquals takes a JSON value, so the uid is put between quotes, written as %22 in a URL.
    // Without them it would not be a JSON text.
    Connection c(port);
    c.send(buildRequest("GET",
                        "/v1/listen?collection=userVideoId&whereField=userId&whereEquals=%22" + a.uid + "%22",
                        a.token, ""));
    ASSERT_EQ(c.readReply().status, 200);
    // One document is left: v1 still names the first user, and v2 was never created.
    EXPECT_EQ(json::parse(dataOf(c.nextEvent()))["documents"].size(), 1u);
}

// Download URLs and storage under another user's folder.
TEST_F(HttpApiTest, StorageAccessMatrix) {
    User owner = server.signIn();
    User other = server.signIn();
    // The first segment after /v1/storage/ decides whose object it is, so this path belongs to the
    // owner.
    std::string path = "/v1/storage/" + owner.uid + "/x.jpg";
    EXPECT_EQ(request(port, "PUT", path, "", "x", "image/jpg").status, 401);
    EXPECT_EQ(request(port, "PUT", path, other.token, "x", "image/jpg").status, 403);
    EXPECT_EQ(request(port, "PUT", "/v1/storage/x.jpg", owner.token, "x", "image/jpg").status, 403)
        << "outside any user";
    // The refused uploads come first, so this is the first one to store anything at the path; the
    // reads and deletes below depend on it.
    ASSERT_EQ(request(port, "PUT", path, owner.token, "x", "image/jpg").status, 200);
    EXPECT_EQ(request(port, "GET", path, "").status, 401);
    EXPECT_EQ(request(port, "GET", path, other.token).status, 404) << "someone else's object looks missing";
    EXPECT_EQ(request(port, "GET", path + "?alt=url", other.token).status, 404);
    // A refused write or delete says 403, while a refused read says 404 and so does not tell
    // whether the object exists.
    EXPECT_EQ(request(port, "DELETE", path, other.token).status, 403);
    // Also shows that the refused delete above left the object in place.
    EXPECT_EQ(request(port, "GET", path, owner.token).status, 200);
    // A token parameter that is present but empty is treated as a wrong download token and gives
    // 404; with no parameter at all, the same request got 401 above.
    EXPECT_EQ(request(port, "GET", path + "?token=", "").status, 404) << "an empty token opens nothing";
}

} // namespace
