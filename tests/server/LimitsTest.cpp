// The server exposed to strangers: HTTP downloads (ranges, conditions, types), file modes, the
// limits answered with 429, fair turns of the job queue and deletion racing running work.
#include "TestServer.h"

#include "Server/Documents.h"
#include "Server/FunctionRegistry.h"
#include "Server/HttpDownload.h"
#include "Server/JobQueue.h"
#include "Server/ObjectStore.h"
#include "Server/SqliteStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace servertest;
using nlohmann::json;

namespace {

// A body that is not JSON gives a discarded value here instead of an exception, but indexing that
// value by key does throw. Tests that need a field therefore check the status first.
json parse(const Reply& reply) {
    return json::parse(reply.body, nullptr, false);
}

// Sends one raw request on a connection of its own. Each header in `extraHeaders` must end in its
// own CRLF, because the blank line that closes the header is appended right after it. `out` must
// not be null: the reply is stored there, and the returned body is a copy of its body.
std::string get(unsigned short port, const std::string& target, const std::string& extraHeaders, Reply* out,
                const std::string& method = "GET") {
    Connection c(port);
    c.send(method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + extraHeaders + "\r\n");
    *out = c.readReply(std::chrono::seconds(5), method == "HEAD");
    return out->body;
}

// Reads in binary mode so that the bytes can be searched exactly as they lie on disk. A file that
// cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Waits for `condition` with a generous deadline (the machine may be busy).
template <typename Condition> bool eventually(Condition condition, int seconds = 20) {
    // A hundred polls of 10 ms make one second, so the default of 20 gives 2000 polls. Time spent
    // inside `condition` comes on top, which matters when it sends a request.
    for (int i = 0; i < seconds * 100; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last try after the final sleep, so a condition that became true during that sleep still
    // counts. With `seconds` at 0 this is the only evaluation.
    return condition();
}

} // namespace

TEST(DownloadPlanTest, RangesConditionsAndTypes) {
    // One row is a request's three headers and the plan expected for an object of 1000 bytes
    // tagged "v1". An empty string stands for a header that was not sent.
    struct Case {
        const char* range;
        const char* ifNoneMatch;
        const char* ifRange;
        int status;
        // Both are 0 for 304 and 416, which send no part of the object.
        std::int64_t offset, length;
        const char* contentRange; // "" when none
    };
    const std::string tag = "\"v1\"";
    // A suffix range counts from the end: "-10" starts at 1000 - 10 = 990, and "-5000" is cut to
    // the whole object yet stays a 206. A well-formed range that selects no byte is a 416, while a
    // malformed or multiple one is ignored and answered with 200. A matching If-None-Match wins
    // over Range, and its list may hold weak tags or "*". If-Range keeps the range only while the
    // tag still matches.
    const std::vector<Case> cases = {
        {"", "", "", 200, 0, 1000, ""},
        {"bytes=0-99", "", "", 206, 0, 100, "bytes 0-99/1000"},
        {"bytes=900-", "", "", 206, 900, 100, "bytes 900-999/1000"},
        {"bytes=-10", "", "", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=-5000", "", "", 206, 0, 1000, "bytes 0-999/1000"},
        {"bytes=990-5000", "", "", 206, 990, 10, "bytes 990-999/1000"},
        {"BYTES = 5-5", "", "", 200, 0, 1000, ""}, // not the syntax: answered whole
        {"bytes=1000-", "", "", 416, 0, 0, "bytes */1000"},
        {"bytes=-0", "", "", 416, 0, 0, "bytes */1000"},
        {"bytes=0-1,5-6", "", "", 200, 0, 1000, ""}, // several ranges: whole
        {"bytes=5-1", "", "", 200, 0, 1000, ""},
        {"bytes=x-1", "", "", 200, 0, 1000, ""},
        {"items=0-1", "", "", 200, 0, 1000, ""},
        {"bytes=0-99", "\"v1\"", "", 304, 0, 0, ""},
        {"", "\"v0\", W/\"v1\"", "", 304, 0, 0, ""},
        {"", "*", "", 304, 0, 0, ""},
        {"", "\"v0\"", "", 200, 0, 1000, ""},
        {"bytes=0-99", "", "\"v1\"", 206, 0, 100, "bytes 0-99/1000"},
        {"bytes=0-99", "", "\"v0\"", 200, 0, 1000, ""}, // another version: whole
    };
    for (const auto& c : cases) {
        auto plan = server::planDownload(1000, tag, "video/mp4", {c.range, c.ifNoneMatch, c.ifRange});
        // Stays empty when the plan has no Content-Range, which is what the rows with "" compare
        // against.
        std::string contentRange;
        for (const auto& [name, value] : plan.headers)
            if (name == "Content-Range") contentRange = value;
        EXPECT_EQ(plan.status, c.status) << c.range << " / " << c.ifNoneMatch << " / " << c.ifRange;
        EXPECT_EQ(plan.offset, c.offset) << c.range;
        EXPECT_EQ(plan.length, c.length) << c.range;
        EXPECT_EQ(contentRange, c.contentRange) << c.range;
    }
    // What an uploader declared, what is sent instead, and whether the browser is told to save it
    // rather than show it.
    struct Type {
        const char* stored;
        const char* served;
        bool attachment;
    };
    // Images and video keep their declared type, whatever its case or parameters. SVG is an image
    // too but can carry script, so it is handled like HTML and JavaScript. A bare "image/" without
    // a subtype and an empty type also fall back to a plain download.
    for (const Type& t : std::vector<Type>{{"image/jpeg", "image/jpeg", false},
                                           {"video/mp4", "video/mp4", false},
                                           {"IMAGE/PNG; q=1", "IMAGE/PNG; q=1", false},
                                           {"image/svg+xml", "application/octet-stream", true},
                                           {"text/html", "application/octet-stream", true},
                                           {"application/javascript", "application/octet-stream", true},
                                           {"image/", "application/octet-stream", true},
                                           {"", "application/octet-stream", true}}) {
        bool attachment = false;
        EXPECT_EQ(server::servedContentType(t.stored, &attachment), t.served) << t.stored;
        EXPECT_EQ(attachment, t.attachment) << t.stored;
    }
}

TEST(DownloadTest, RangesHeadAndConditionsOverTheWire) {
    TestServer server;
    User a = server.signIn();
    std::string bytes;
    // A repeating alphabet makes a wrong offset visible: byte 100000 is 'e' (100000 % 26 = 4), and
    // a range that started one byte off would begin with another letter.
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    auto put = request(server.port(), "PUT", "/v1/storage/" + a.uid + "/v.mp4", a.token, bytes, "video/mp4");
    ASSERT_EQ(put.status, 200) << put.body;
    std::string url = parse(put)["downloadURL"];
    // Drops scheme and host but keeps the path and the token query, since `get` connects to the
    // port itself and needs only the request target.
    std::string target = url.substr(url.find("/v1/"));

    Reply whole;
    EXPECT_EQ(get(server.port(), target, "", &whole), bytes);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers["accept-ranges"], "bytes");
    EXPECT_EQ(whole.headers["x-content-type-options"], "nosniff");
    EXPECT_EQ(whole.headers["content-type"], "video/mp4");
    const std::string etag = whole.headers["etag"];
    // An empty tag would make the If-None-Match request below meaningless, so the test stops here.
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(etag.find(url.substr(url.find("token=") + 6)), std::string::npos) << "the tag reveals no token";

    Reply part;
    // Both ends of a byte range are inclusive, so 100000-100009 is ten bytes.
    EXPECT_EQ(get(server.port(), target, "Range: bytes=100000-100009\r\n", &part), bytes.substr(100000, 10));
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.headers["content-range"], "bytes 100000-100009/300000");

    Reply beyond;
    get(server.port(), target, "Range: bytes=300000-\r\n", &beyond);
    // The last valid offset is 299999, so a range starting at 300000 is already past the end. The
    // 416 still tells the client the full size.
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.headers["content-range"], "bytes */300000");

    Reply same;
    get(server.port(), target, "If-None-Match: " + etag + "\r\n", &same);
    EXPECT_EQ(same.status, 304);
    EXPECT_TRUE(same.body.empty());

    // HEAD: the GET's header without the body, with a token or with the owner's bearer token, and
    // the same refusal without either.
    for (const auto& [path, auth] : std::vector<std::pair<std::string, std::string>>{
             {target, ""},
             {"/v1/storage/" + a.uid + "/v.mp4", "Authorization: Bearer " + a.token + "\r\n"}}) {
        Connection c(server.port());
        // Both requests go out in one write. If the server sent a body after the HEAD reply, the
        // second `readReply` would meet those bytes where it expects a status line.
        c.send("HEAD " + path + " HTTP/1.1\r\nHost: x\r\n" + auth +
               "\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        // The flag tells the reader not to wait for a body, although Content-Length announces
        // 300000 bytes as it would for a GET.
        auto head = c.readReply(std::chrono::seconds(5), true);
        EXPECT_EQ(head.status, 200) << path;
        EXPECT_EQ(head.headers["content-length"], "300000");
        // The next reply on the connection comes right after the header: no body was sent.
        auto next = c.readReply();
        EXPECT_EQ(next.status, 200);
        EXPECT_EQ(next.body, R"({"objects":"ok","status":"ok","store":"ok"})") << "the health answer";
    }
    Reply unauthorised;
    get(server.port(), "/v1/storage/" + a.uid + "/v.mp4", "", &unauthorised, "HEAD");
    EXPECT_EQ(unauthorised.status, 401);
    EXPECT_TRUE(unauthorised.body.empty());

    // An upload that says it is a page is served as a download, never as a page of this origin.
    auto html = request(server.port(), "PUT", "/v1/storage/" + a.uid + "/x.html", a.token,
                        "<script>alert(1)</script>", "text/html");
    ASSERT_EQ(html.status, 200);
    std::string htmlURL = parse(html)["downloadURL"];
    Reply page;
    get(server.port(), htmlURL.substr(htmlURL.find("/v1/")), "", &page);
    EXPECT_EQ(page.headers["content-type"], "application/octet-stream");
    EXPECT_EQ(page.headers["content-disposition"], "attachment");
}

TEST(FilesTest, EveryFileIsTheOwnersAloneTokensAreHashedAndTemporariesAreSwept) {
    TemporaryFolder folder;
    const auto data = folder.path() / "data";
    // A temporary file left by a killed upload.
    std::filesystem::create_directories(data / "objects" / "u1");
    // The unnamed stream is closed at the end of this statement, so the file is on disk before the
    // server starts.
    std::ofstream(data / "objects" / "u1" / ".p.jpg.0123456789abcdef.tmp") << "half";
    std::string token;
    {
        // The first server lives only in this block. It is destroyed before the second one opens
        // the same data folder, which makes the end of the test a real restart.
        server::ServerOptions options;
        options.dataFolder = data;
        server::Server server(options);
        server.start();
        EXPECT_FALSE(std::filesystem::exists(data / "objects" / "u1" / ".p.jpg.0123456789abcdef.tmp"));
        auto reply = request(server.port(), "POST", "/v1/accounts:signInAnonymously");
        auto user = parse(reply);
        std::string uid = user["uid"], bearer = user["token"];
        auto put =
            request(server.port(), "PUT", "/v1/storage/" + uid + "/a/b.jpg", bearer, "jpeg", "image/jpeg");
        ASSERT_EQ(put.status, 200);
        std::string url = parse(put)["downloadURL"];
        token = url.substr(url.find("token=") + 6);
        EXPECT_EQ(request(server.port(), "PUT", "/v1/documents/userModels/" + uid + "/models/m", bearer,
                          R"({"fields":{"x":1}})")
                      .status,
                  200);
        EXPECT_EQ(request(server.port(), "GET", url.substr(url.find("/v1/"))).body, "jpeg");

        std::vector<std::string> wrong;
        std::size_t files = 0;
        // The walk also meets objects/u1, which the test made before the server started. That
        // folder has to end up as 0700 too, whatever mode it was created with.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            struct stat info {};
            // `lstat` looks at the entry itself, so a symbolic link would not be judged by the
            // mode of its target.
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
            if (!S_ISDIR(info.st_mode)) ++files;
            if ((info.st_mode & 07777) != wanted) wrong.push_back(entry.path().string());
        }
        // The recursive walk yields what lies below `data` but not `data` itself, so its mode is
        // checked separately.
        struct stat root {};
        ::stat(data.c_str(), &root);
        EXPECT_EQ(root.st_mode & 07777, 0700u);
        EXPECT_GE(files, 4u) << "the store, its WAL, the lock and an object at least";
        // The message after `<<` is evaluated only when the expectation fails, so `front()` is not
        // called on an empty list.
        EXPECT_TRUE(wrong.empty()) << wrong.front();

        // Neither the store nor its WAL holds the token: a copy of them opens no download.
        for (const char* name : {"lumo.sqlite", "lumo.sqlite-wal"})
            EXPECT_EQ(readFile(data / name).find(token), std::string::npos) << name;
    }
    // The token still opens the object after a restart.
    server::ServerOptions options;
    options.dataFolder = data;
    server::Server server(options);
    server.start();
    bool found = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "objects"))
        if (entry.path().filename() == "b.jpg") {
            // The uid was local to the block above, so it is taken from the path: for
            // objects/U/a/b.jpg two steps up lead to objects/U, whose last part is U.
            auto uid = entry.path().parent_path().parent_path().filename().string();
            // The host in this address is made up. The lookup has to succeed on the path and the
            // token alone.
            found = server.storage()
                        .objectForURL("http://h/v1/storage/" + uid + "/a/b.jpg?token=" + token)
                        .has_value();
        }
    EXPECT_TRUE(found);
}

// Each limit answers 429 RESOURCE_EXHAUSTED with Retry-After, and another user is served meanwhile.
TEST(LimitsTest, AbuseIsAnsweredWithTooManyAndOthersAreStillServed) {
    TestServer server(
        [](server::ServerOptions& o) {
            // Four sign-ups are exactly the four users made below, so the next one is refused. The
            // limits are small enough to reach quickly, and the users share the work: the first
            // sends events and uploads, the second queues jobs, the third opens streams and
            // floods, and the fourth is the bystander. The first three steps stay well below 30
            // requests per user, so the request limit does not hide the one being tested.
            o.signUpsPerAddressPerHour = 4;
            o.requestsPerUserPerMinute = 30;
            o.maxAnalyticsEventBytes = 1000;
            o.analyticsEventsPerUserPerMinute = 3;
            o.maxUploadBody = 64 * 1024;
            o.maxStoredBytesPerUser = 100 * 1024;
            o.maxQueuedJobsPerKind = 3;
            o.maxQueuedJobsPerUser = 5;
            o.maxStreams = 3;
        },
        [](server::Server& s) {
            s.functions().add(
                "queue",
                [&s](const std::string& uid, const cloud::Value& data,
                     server::FunctionContext&) -> server::FunctionResult {
                    // The uid in the payload ties the job to its user, which is how
                    // `queuedJobs(b.uid)` finds it later.
                    s.jobs().enqueue(data["kind"].asString(), cloud::Value::Map{{"uid", uid}}, 3600);
                    return cloud::Value(1);
                });
            s.functions().add("queueOther",
                              [&s](const std::string& uid, const cloud::Value&,
                                   server::FunctionContext&) -> server::FunctionResult {
                                  s.jobs().enqueue("other", cloud::Value::Map{{"uid", uid}}, 3600);
                                  return cloud::Value(1);
                              });
            // Names the job kinds whose queues are checked before the function runs. "queueOther"
            // lists "slow" as well, so it is refused once "slow" is full even though its own kind
            // is empty.
            s.functions().countJobsAs("queue", {"slow"});
            s.functions().countJobsAs("queueOther", {"slow", "other"});
        });
    const auto port = server.port();
    std::vector<User> users;
    for (int i = 0; i < 4; ++i)
        users.push_back(server.signIn());
    User bystander = users[3];
    auto served = [&] {
        auto reply =
            request(port, "GET", "/v1/documents/userModels/" + bystander.uid + "/models/m", bystander.token);
        return reply.status == 404; // answered (the document is not there)
    };
    // The checks run from left to right, so `at` is reached only for a 429 with the right error.
    // It throws if Retry-After is absent, which fails the test as well.
    auto tooMany = [](const Reply& reply) {
        return reply.status == 429 && parse(reply)["error"]["status"] == "RESOURCE_EXHAUSTED" &&
               std::atoi(reply.headers.at("retry-after").c_str()) >= 1;
    };

    // Sign-ups per address.
    auto signUp = request(port, "POST", "/v1/accounts:signInAnonymously");
    EXPECT_TRUE(tooMany(signUp)) << signUp.status << signUp.body;
    EXPECT_TRUE(served());

    // Analytics: size, then rate.
    User a = users[0];
    // The padding alone is 2000 bytes against a limit of 1000. The refused event must not use up
    // the rate either: three more are accepted right after it, which is the whole allowance of a
    // minute.
    auto big = request(port, "POST", "/v1/analytics/events", a.token,
                       R"({"name":"e","parameters":{"x":")" + std::string(2000, 'x') + R"("}})");
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(parse(big)["error"]["status"], "RESOURCE_EXHAUSTED");
    int accepted = 0;
    Reply last;
    for (int i = 0; i < 5; ++i) {
        last = request(port, "POST", "/v1/analytics/events", a.token, R"({"name":"e"})");
        // The comparison adds 1 or 0. After the loop `last` holds the fifth answer, which must be
        // a refusal.
        accepted += last.status == 200;
    }
    EXPECT_EQ(accepted, 3);
    EXPECT_TRUE(tooMany(last));
    // Neither the oversized event nor the two past the rate may leave a row behind.
    EXPECT_EQ(server.server().store().eventCount(a.uid), 3);

    // Uploads: one over the size limit, then the stored bytes of the account.
    EXPECT_EQ(request(port, "PUT", "/v1/storage/" + a.uid + "/big", a.token, std::string(65 * 1024, 'x'),
                      "image/jpeg")
                  .status,
              413);
    Reply upload;
    int uploads = 0;
    // Each upload is 40 KiB against 100 KiB per account: two make 80, and a third would make 120.
    // So p0 and p1 are stored while p2 and p3 are refused.
    for (int i = 0; i < 4; ++i) {
        upload = request(port, "PUT", "/v1/storage/" + a.uid + "/p" + std::to_string(i), a.token,
                         std::string(40 * 1024, 'x'), "image/jpeg");
        uploads += upload.status == 200;
    }
    EXPECT_EQ(uploads, 2);
    EXPECT_TRUE(tooMany(upload));
    EXPECT_FALSE(std::filesystem::exists(server.dataFolder() / "objects" / a.uid / "p3"));
    EXPECT_TRUE(served());

    // Queued jobs per kind, then per user.
    User b = users[1];
    auto queue = [&](const std::string& function, const std::string& kind) {
        return request(port, "POST", "/v1/functions/" + function, b.token,
                       R"({"data":{"kind":")" + kind + R"("}})");
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue("queue", "slow").status, 200);
    EXPECT_TRUE(tooMany(queue("queue", "slow")));
    // The user has three jobs queued, below the limit of five per user, so this refusal comes from
    // the full "slow" kind.
    EXPECT_EQ(queue("queueOther", "").status, 429) << "the function also waits behind the full kind";
    EXPECT_EQ(server.server().store().queuedJobs(b.uid), 3);
    EXPECT_TRUE(served());

    // Listener streams in all.
    std::vector<std::unique_ptr<Connection>> streams;
    // The connections stay in the vector so that their streams remain open. Reading each reply
    // before opening the next makes sure the stream was accepted.
    for (int i = 0; i < 3; ++i) {
        streams.push_back(std::make_unique<Connection>(port));
        streams.back()->send(buildRequest(
            "GET", "/v1/listen?document=userModels/" + users[2].uid + "/models/m", users[2].token, ""));
        ASSERT_EQ(streams.back()->readReply().status, 200);
    }
    // This is the second user's first stream. It is refused because the three open ones count for
    // the whole server, not per user.
    EXPECT_TRUE(
        tooMany(request(port, "GET", "/v1/listen?document=userModels/" + b.uid + "/models/m", b.token)));
    EXPECT_EQ(request(port, "GET", "/healthz").status, 200);
    EXPECT_TRUE(served());

    // Requests per user (this process): the flood of one user stops at its limit, others go on.
    User c = users[2];
    int answered = 0;
    Reply flood;
    for (int i = 0; i < 40; ++i) {
        flood = request(port, "GET", "/v1/documents/userModels/" + c.uid + "/models/m", c.token);
        answered += flood.status == 404;
    }
    // An upper bound rather than an exact number, because this user has already sent a listen
    // request within the same minute.
    EXPECT_LE(answered, 30);
    EXPECT_TRUE(tooMany(flood));
    EXPECT_TRUE(served());
}

TEST(LimitsTest, ConnectionsPastTheLimitStillGetHealthAndStreamsEnd) {
    TestServer server([](server::ServerOptions& o) {
        o.maxConnections = 4;
        o.streamLifetimeSeconds = 0.5;
        o.heartbeatSeconds = 0.1;
    });
    User a = server.signIn();
    // A listener stream ends after its lifetime; the client is expected to reconnect.
    Connection stream(server.port());
    stream.send(buildRequest("GET", "/v1/listen?document=userModels/" + a.uid + "/models/m", a.token, ""));
    ASSERT_EQ(stream.readReply().status, 200);
    // The server should close after half a second; the long wait only allows for a slow machine.
    EXPECT_TRUE(stream.closedByPeer(std::chrono::seconds(20)));

    // Four connections that send nothing take up the whole limit of `maxConnections`.
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<Connection>(server.port()));
    ASSERT_TRUE(eventually([&] { return request(server.port(), "GET", "/healthz").status == 200; }));
    auto busy = request(server.port(), "POST", "/v1/accounts:signInAnonymously");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.headers["retry-after"], "1");
    // Closing the idle connections frees their places, but the server notices this in its own
    // time, so the next sign-up is retried until it succeeds.
    idle.clear();
    EXPECT_TRUE(eventually(
        [&] { return request(server.port(), "POST", "/v1/accounts:signInAnonymously").status == 200; }));
}

// One user's many jobs delay another's by one turn; positions count what comes first in that order.
TEST(FairJobsTest, UsersTakeTurns) {
    TemporaryFolder folder;
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    // The flood's jobs are due at times 1 to 20 and the video at 100. Ordered by time alone, the
    // video would come last of the 21.
    for (int i = 0; i < 20; ++i)
        store.addJob("pack", cloud::Value::Map{{"uid", "flood"}, {"n", i}}, 1.0 + i);
    store.addJob("video", cloud::Value::Map{{"uid", "other"}}, 100);
    // A new video of "other" comes after its own pending one and two turns of the flooding user.
    EXPECT_EQ(store.jobsAhead({"pack", "video"}, "other"), 3);
    // A user with nothing queued waits for one turn each of "flood" and "other".
    EXPECT_EQ(store.jobsAhead({"pack", "video"}, "third"), 2);
    // The flooding user waits for its own 20 jobs and one turn of "other".
    EXPECT_EQ(store.jobsAhead({"pack", "video"}, "flood"), 21);

    server::JobQueue jobs(store);
    std::mutex mutex;
    std::vector<std::string> order;
    // Handlers run on the queue's own threads, so the list is written and polled under the mutex.
    auto record = [&](const cloud::Value& payload) {
        std::lock_guard lock(mutex);
        order.push_back(payload["uid"].asString());
    };
    jobs.addHandler("pack", record);
    jobs.addHandler("video", record);
    jobs.start();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return order.size() == 21;
    }));
    // The queue is stopped first because `order` is read below without the lock.
    jobs.stop();
    // If the video were missing, `find` would give the end, index 21, and the check below would
    // fail as well.
    auto video = std::find(order.begin(), order.end(), "other") - order.begin();
    EXPECT_LE(video, 1) << "the other user's video waited for at most one pack";
}

// "Delete my data" while work for the account is still running: nothing of it stays.
TEST(DeletionTest, RunningWorkStoresNothingForADeletedAccount) {
    // These are declared before the server so that they outlive the handlers, which capture them
    // by reference.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, released = false;
    // Returns the flag's value, so a handler that is never reached shows up as false after 30
    // seconds instead of hanging the test.
    auto waitFor = [&](bool& flag) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return flag; });
    };
    auto set = [&](bool& flag) {
        {
            std::lock_guard lock(mutex);
            flag = true;
        }
        changed.notify_all();
    };
    TestServer server({}, [&](server::Server& s) {
        // An enlargement: reads, works a while, stores its result.
        s.functions().add("enlarge",
                          [&](const std::string& uid, const cloud::Value&,
                              server::FunctionContext& context) -> server::FunctionResult {
                              set(started);
                              // Signalling first and then waiting holds the work open, so the
                              // deletion is certain to fall between its start and its `put`.
                              waitFor(released);
                              auto stored =
                                  context.storage.put(uid + "/upscaled/big.jpg", "enlarged", "image/jpeg");
                              return cloud::Value(stored ? "stored" : "refused");
                          });
        // A job that writes the user's document after the account went.
        s.jobs().addHandler("render", [&](const cloud::Value& payload) {
            set(started);
            waitFor(released);
            auto uid = payload["uid"].asString();
            // Written without looking at the result or at the account, so the document may well
            // land after the deletion. Removing it again is left to the server.
            s.documents().set(*cloud::Path::parse("generationVideos/v-" + uid),
                              {{"userId", cloud::Value(uid)}, {"prompt", cloud::Value("a cat")}});
        });
    });
    User a = server.signIn();
    const auto objects = server.dataFolder() / "objects" / a.uid;

    // The call blocks until `released` is set, so it needs a thread of its own while the test
    // deletes the account.
    std::thread call([&] {
        auto reply =
            request(server.port(), "POST", "/v1/functions/enlarge", a.token, "{}", "application/json");
        EXPECT_NE(reply.status, 200) << reply.body;
    });
    ASSERT_TRUE(waitFor(started));
    // Must succeed while the enlargement is still held, so the deletion cannot wait for running
    // work to end.
    EXPECT_EQ(request(server.port(), "POST", "/v1/accounts:delete", a.token).status, 200);
    set(released);
    call.join();
    EXPECT_FALSE(server.server().storage().metadata(a.uid + "/upscaled/big.jpg"));
    EXPECT_FALSE(std::filesystem::exists(objects / "upscaled" / "big.jpg"));
    EXPECT_EQ(
        request(server.port(), "GET", "/v1/documents/userModels/" + a.uid + "/models/m", a.token).status, 401)
        << "the account refuses new work";

    // The same with a job.
    started = released = false;
    User b = server.signIn();
    auto id =
        server.server().jobs().enqueue("render", cloud::Value::Map{{"uid", b.uid}, {"prompt", "a cat"}});
    ASSERT_TRUE(waitFor(started));
    EXPECT_EQ(request(server.port(), "POST", "/v1/accounts:delete", b.token).status, 200);
    set(released);
    const auto video = *cloud::Path::parse("generationVideos/v-" + b.uid);
    // An empty state means that the row no longer exists.
    EXPECT_TRUE(eventually([&] { return server.server().jobs().state(id).empty(); }))
        << "the job row goes with the account";
    EXPECT_TRUE(eventually([&] { return !server.server().documents().get(video).exists; }))
        << "what the job wrote after the deletion is removed after it";
}

TEST(DeletionTest, FinishedJobsKeepNoPayload) {
    TemporaryFolder folder;
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    auto id = store.addJob("video", cloud::Value::Map{{"uid", "u1"}, {"prompt", "my secret prompt"}}, 0);
    ASSERT_TRUE(store.claimNextJob(1e12, 0, 60));
    store.finishJob(id, true, "");
    EXPECT_EQ(store.jobState(id), "done");
    EXPECT_EQ(store.runningJobs().size(), 0u);
    store.deleteUser("u1", {});
    EXPECT_EQ(store.jobState(id), "") << "the finished row went with the account";
    // The second job takes the failure path, and its user is not deleted, so the row is still
    // there to be looked at.
    auto id2 = store.addJob("video", cloud::Value::Map{{"uid", "u2"}, {"prompt", "another secret"}}, 0);
    ASSERT_TRUE(store.claimNextJob(1e12, 0, 60));
    store.finishJob(id2, false, "boom");
    // A second connection reads the raw columns while the store is still open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / "lumo.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT payload, last_error FROM jobs WHERE id = ?", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, id2);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The payload is replaced by an empty object, while the error text stays available.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "{}");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "boom");
    // The statement has to be finalized first: `sqlite3_close` refuses to close a connection that
    // still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A store of the previous version: its objects' clear tokens become hashes, yet the addresses
// already handed out keep working, and its jobs get their owners.
TEST(FilesTest, AnOlderStoreKeepsItsDownloadAddresses) {
    TemporaryFolder folder;
    const auto data = folder.path();
    { server::SqliteStore fresh(data / "lumo.sqlite"); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "lumo.sqlite").c_str(), &db), SQLITE_OK);
    // Turns a newly created store back into an older one. The index goes first because SQLite will
    // not drop a column that an index uses. Setting `user_version` to 2 is what makes the next
    // opening migrate the tables, and the size of 3 matches the three bytes "old" written below.
    const char* downgrade = R"sql(
        DROP INDEX jobs_owner;
        ALTER TABLE jobs DROP COLUMN owner;
        ALTER TABLE jobs DROP COLUMN lease_until;
        ALTER TABLE objects DROP COLUMN token_hash;
        ALTER TABLE objects DROP COLUMN generation;
        DROP TABLE job_turns; DROP TABLE limit_counters; DROP TABLE deleted_users;
        INSERT INTO objects(path, content_type, size, download_token, updated)
            VALUES('u1/old.jpg', 'image/jpeg', 3, 'legacytoken', 0);
        INSERT INTO jobs(kind, payload, run_at, state) VALUES('video', '{"uid":"u1"}', 0, 'pending');
        PRAGMA user_version = 2;
    )sql";
    ASSERT_EQ(sqlite3_exec(db, downgrade, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    std::filesystem::create_directories(data / "objects" / "u1");
    std::ofstream(data / "objects" / "u1" / "old.jpg") << "old";

    server::ServerOptions options;
    options.dataFolder = data;
    server::Server server(options);
    // Checked before `start`, so the migration must be complete once the server is constructed.
    EXPECT_EQ(server.store().schemaVersion(), 4);
    // The old row had no owner column; the owner comes from the uid in its payload.
    EXPECT_EQ(server.store().queuedJobs("u1", "video"), 1);
    const std::string old = "http://elsewhere:1/v1/storage/u1/old.jpg?token=legacytoken";
    ASSERT_TRUE(server.storage().objectForURL(old));
    // The address given out for the migrated object still carries its old token, so earlier and
    // new links agree until the object is written again.
    EXPECT_NE(
        server.storage().downloadURL(*server.storage().metadata("u1/old.jpg")).find("token=legacytoken"),
        std::string::npos);
    server.start();
    EXPECT_EQ(request(server.port(), "GET", "/v1/storage/u1/old.jpg?token=legacytoken").body, "old");
    // Only the last letter of the token differs, and the answer is 404, the same as for an object
    // that is not there.
    EXPECT_EQ(request(server.port(), "GET", "/v1/storage/u1/old.jpg?token=legacytokem").status, 404);
    // Written again, the object gets a derived token and the store forgets the clear one.
    ASSERT_TRUE(server.storage().put("u1/old.jpg", "new", "image/jpeg"));
    EXPECT_FALSE(server.storage().objectForURL(old));
}
