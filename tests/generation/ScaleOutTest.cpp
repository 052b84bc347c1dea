// Three lumo-server processes sharing one PostgreSQL database and one Ceph bucket, as an operator
// runs them: what one server writes, the others see; a job whose server dies is finished by
// another, once; deleting a user leaves nothing of them in either engine.
#include "GenerationServerSupport.h"
#include "HttpTestClient.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;
using server::testing::HttpTestClient;
using namespace server::testing::serverSupport;

namespace {

const char* const serverBinary = LUMO_BINARY_DIR "/Server/lumo-server";

// KEY=VALUE lines written by the engines' start scripts.
std::map<std::string, std::string> readEnvironment(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    // A missing file leaves the stream failed, so the loop never runs and the map stays empty;
    // Engines::fresh takes an empty map to mean that the engine is not running.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first equals sign splits the line, so a value such as a URL with parameters may
        // contain more of them.
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        // Quotes written for the shell are removed with the closing character. The length check
        // keeps a lone quote from being cut.
        if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"'))
            value = value.substr(1, value.size() - 2);
        out[line.substr(0, equals)] = value;
    }
    return out;
}

// Ten random base-36 digits keep runs from meeting on the same names. Lower-case letters and
// digits are valid both in an unquoted SQL name and in a bucket name: 7 gives '7', 10 gives 'a'
// and 35 gives 'z'.
std::string randomName(const std::string& prefix) {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 35);
    std::string name = prefix;
    for (int i = 0; i < 10; ++i) {
        int d = digit(device);
        name += static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    }
    return name;
}

// One PostgreSQL connection for the checks the test makes behind the servers' backs.
class Database {
  public:
    // PQconnectdb hands back a connection object even when connecting failed, so callers check
    // ok() before the first query, and the destructor has to release it either way.
    explicit Database(const std::string& url) : connection_(PQconnectdb(url.c_str())) {}
    ~Database() { PQfinish(connection_); }
    [[nodiscard]] bool ok() const { return PQstatus(connection_) == CONNECTION_OK; }
    [[nodiscard]] std::string error() const { return PQerrorMessage(connection_); }
    // The first column of the first row ("" when none); parameters bound, never pasted.
    std::string value(const std::string& sql, const std::vector<std::string>& parameters = {}) {
        // The pointers borrow from `parameters`, which outlives the call, so nothing is copied.
        std::vector<const char*> values;
        for (const auto& p : parameters)
            values.push_back(p.c_str());
        // Without a list of types the server infers them from the query; the final 0 asks for the
        // result as text.
        PGresult* result = PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0);
        std::string out;
        auto status = PQresultStatus(result);
        // A failed query does not throw but returns text starting with "error", which then fails a
        // comparison with an expected count. Commands without rows, such as CREATE DATABASE,
        // return "".
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
            out = PQgetvalue(result, 0, 0);
        else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            out = std::string("error: ") + PQresultErrorMessage(result);
        PQclear(result);
        return out;
    }

  private:
    PGconn* connection_;
};

// The engines the test command started (see tests/engines/), with a fresh database and bucket.
struct Engines {
    std::string storeURL, objectsURL, endpoint, region, accessKey, secretKey, bucket;
    // Empty when the engines are ready for use; otherwise the reason, and the other fields may be
    // unset.
    std::string problem;

    static Engines fresh() {
        Engines e;
        auto postgres = readEnvironment(LUMO_BINARY_DIR "/engines/postgres/env");
        auto ceph = readEnvironment(LUMO_BINARY_DIR "/engines/ceph/env");
        if (postgres.empty() || ceph.empty()) {
            e.problem = "PostgreSQL and Ceph are not running (ctest starts them for this test)";
            return e;
        }
        const std::string maintenance = postgres["LUMO_TEST_POSTGRES"];
        Database admin(maintenance);
        if (!admin.ok()) {
            e.problem = "cannot reach PostgreSQL: " + admin.error();
            return e;
        }
        const std::string name = randomName("lumo_scale_");
        // CREATE DATABASE takes no bound parameters, so the name has to be part of the statement;
        // it consists only of the prefix and generated letters and digits.
        std::string created = admin.value("CREATE DATABASE " + name); // a name of our own making
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (created.rfind("error", 0) == 0) {
            e.problem = created;
            return e;
        }
        // Everything after the last slash is replaced: an address ending in "/main" ends in "/"
        // and the new name, with the same host and user.
        e.storeURL = maintenance.substr(0, maintenance.rfind('/') + 1) + name;
        e.endpoint = ceph["LUMO_TEST_S3_ENDPOINT"];
        e.region = ceph["LUMO_TEST_S3_REGION"];
        e.accessKey = ceph["LUMO_TEST_S3_ACCESS_KEY"];
        e.secretKey = ceph["LUMO_TEST_S3_SECRET_KEY"];
        // The bucket is only named here. This function does not create it.
        e.bucket = randomName("lumo-scale-");
        e.objectsURL = "s3://" + e.bucket + "?endpoint=" + e.endpoint + "&region=" + e.region;
        return e;
    }

    // Keys in the bucket under `prefix` (the server keeps objects under "objects/"), listed with a
    // signed request of our own.
    [[nodiscard]] std::vector<std::string> keys(const std::string& prefix) const {
        std::string body;
        CURL* curl = curl_easy_init();
        // The slashes in the prefix have to be escaped inside a query string. The result belongs
        // to curl and is released with curl_free once it has been copied into the URL.
        char* escaped = curl_easy_escape(curl, prefix.c_str(), static_cast<int>(prefix.size()));
        std::string url = endpoint + "/" + bucket + "?list-type=2&prefix=" + escaped;
        curl_free(escaped);
        std::string credentials = accessKey + ":" + secretKey;
        // Provider, service owner, region and service tell curl how to build the signature; the
        // keys come from the user name and password option.
        std::string sigv4 = "aws:amz:" + region + ":s3";
        // S3 expects this header with a signed request; the value says that the body is not
        // covered by the signature.
        curl_slist* headers = curl_slist_append(nullptr, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4.c_str());
        curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs. Returning fewer bytes than were offered would abort the
        // transfer.
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
                static_cast<std::string*>(user)->append(data, size * count);
                return size * count;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl);
        // Stays 0 when no response came at all, so a failed connection takes the same path as an
        // error status.
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        std::vector<std::string> out;
        // A failed listing comes back as one entry with the reason, not as an empty list.
        // Otherwise the check that a deleted user has no objects would pass when the bucket could
        // not be read.
        if (status != 200) {
            out.push_back("listing failed with " + std::to_string(status) + ": " + body);
            return out;
        }
        // The 5 is the length of "<Key>". In "<Key>a/1</Key>" at is 0 and end is 8, so 3
        // characters are taken from position 5. The search goes on from the closing tag.
        for (std::size_t at = 0; (at = body.find("<Key>", at)) != std::string::npos;) {
            auto end = body.find("</Key>", at);
            out.push_back(body.substr(at + 5, end - at - 5));
            at = end;
        }
        return out;
    }
};

// lumo-server as a child process on a given port, sharing the engines.
class ServerProcess {
  public:
    // Starts the server and waits until it prints a line or closes its output, so listening() and
    // firstLine() are settled once the constructor returns. `extra` is added after the fixed
    // arguments, and an empty `secretKey` means the engines' own key.
    ServerProcess(const Engines& engines, unsigned short port, const std::string& publicURL,
                  const std::vector<std::string>& extra = {}, const std::string& secretKey = {})
        : data_(freshFolder("scale-" + std::to_string(port))), port_(port) {
        // The child writes both of its output streams into this pipe, so an error at start arrives
        // as the first line just as the greeting does.
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("AWS_ACCESS_KEY_ID", engines.accessKey.c_str(), 1);
            ::setenv("AWS_SECRET_ACCESS_KEY", (secretKey.empty() ? engines.secretKey : secretKey).c_str(), 1);
            std::vector<std::string> args = {
                serverBinary, "--data",  data_.string(),   "--port",    std::to_string(port), "--public-url",
                publicURL,    "--store", engines.storeURL, "--objects", engines.objectsURL};
            args.insert(args.end(), extra.begin(), extra.end());
            // execv wants writable pointers ending in a null. They point into args, which stays in
            // place until the child is replaced. If execv returns, the child leaves by _exit, so
            // it does not run the test program's cleanup.
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(serverBinary, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end by now. With it open, fgets would wait for ever
        // on a server that died without printing.
        output_ = ::fdopen(out[0], "r");
        char line[1024] = {};
        if (output_ && std::fgets(line, sizeof line, output_)) firstLine_ = line;
    }
    // The process has to be gone before its data folder is removed. The error code overload keeps
    // a failed removal from throwing out of the destructor.
    ~ServerProcess() {
        kill(SIGKILL);
        if (output_) std::fclose(output_);
        std::error_code ec;
        std::filesystem::remove_all(data_, ec);
    }
    // Returns only when the process has ended, so the signal must be one that ends it. Waiting
    // also collects the child, and clearing pid_ makes the destructor's second call do nothing.
    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // The exit status once the process ended by itself (-1 while it runs or when killed).
    int exitStatus() {
        if (pid_ <= 0) return -1;
        int status = 0;
        // Blocks until the process ends, so it is meant for a server that is expected to stop by
        // itself.
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        // The child has been collected, and its number may be reused by the system; clearing it
        // keeps the destructor from signalling a stranger. A second call returns -1.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    [[nodiscard]] bool listening() const { return firstLine_.rfind("lumo-server listening on ", 0) == 0; }
    [[nodiscard]] const std::string& firstLine() const { return firstLine_; }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::filesystem::path data_;
    unsigned short port_;
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::string firstLine_;
};

class ScaleOut : public ::testing::Test {
  protected:
    void SetUp() override {
        engines = Engines::fresh();
        ASSERT_TRUE(engines.problem.empty()) << engines.problem;
        // The ports are picked before any server starts, because each server is given the address
        // of the first one as its public URL.
        for (auto& port : ports)
            port = servertest::freePort();
        publicURL = "http://127.0.0.1:" + std::to_string(ports[0]);
    }
    std::unique_ptr<ServerProcess> start(int index, const std::vector<std::string>& extra = {}) {
        auto process = std::make_unique<ServerProcess>(engines, ports[index], publicURL, extra);
        // EXPECT instead of ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(process->listening()) << process->firstLine();
        return process;
    }
    // The same account, spoken to through another server.
    static HttpTestClient through(const ServerProcess& server, const HttpTestClient& as) {
        // There is no second sign-in: the token issued by one server has to be accepted by the
        // others.
        HttpTestClient client(server.base());
        client.uid = as.uid;
        client.token = as.token;
        return client;
    }

    Engines engines;
    unsigned short ports[3] = {};
    std::string publicURL;
};

TEST_F(ScaleOut, AWriteThroughOneServerReachesListenersOnTheOthersInOrder) {
    auto a = start(0), b = start(1), c = start(2);
    HttpTestClient alice(a->base());
    alice.signIn();
    ASSERT_FALSE(alice.token.empty());
    const std::string path = "userModels/" + alice.uid + "/models/m1";
    ASSERT_EQ(alice.putDocument(path, {{"step", 0}}, false), 200);

    // Listeners on B and C see every later step through A, in order and each once.
    auto watch = [&](const ServerProcess& server) {
        // The client is built on the calling thread and owned by the task, so no client is shared
        // between threads. `path` is taken by reference and outlives both futures, whose
        // destructors wait for their tasks.
        return std::async(std::launch::async, [&, client = through(server, alice)] {
            std::vector<long long> seen;
            client.listen(
                "document=" + path,
                [&](const json& event) {
                    for (const auto& d : event["documents"])
                        seen.push_back(d["fields"].value("step", -1LL));
                    // Returning true ends the listening. Step 20 is the last one written; if it
                    // never comes, the time limit ends the wait.
                    return !seen.empty() && seen.back() == 20;
                },
                std::chrono::seconds(120));
            return seen;
        });
    };
    auto onB = watch(*b), onC = watch(*c);
    // The listeners have their first state before the writes begin.
    ASSERT_TRUE(eventually([&] { return through(*b, alice).document(path).contains("fields"); }));
    // Reading the document shows that B has it, not that the listeners are connected, so they get
    // a moment to do so.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int step = 1; step <= 20; ++step)
        ASSERT_EQ(alice.putDocument(path, {{"step", step}}, false), 200);
    for (auto* future : {&onB, &onC}) {
        auto seen = future->get();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 20);
        // Strictly rising is required: 1, 1 would be a repeat and 3, 2 out of order, and either
        // fails.
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_LT(seen[i - 1], seen[i]) << "a step came twice or out of order";
    }
    // Read through C, the document is the last write.
    EXPECT_EQ(through(*c, alice).document(path)["fields"].value("step", -1), 20);
}

TEST_F(ScaleOut, APackWhoseServerIsKilledMidWayIsFinishedByAnotherOnce) {
    // The short lease lets another server take over soon after the owner has died; the other two
    // options keep the stages short.
    const std::vector<std::string> quick = {"--job-lease-seconds", "2", "--training-seconds", "1",
                                            "--pack-seconds",      "1"};
    auto a = start(0, quick);
    HttpTestClient alice(a->base());
    alice.signIn();
    ASSERT_EQ(alice.putDocument("fcmTokens/" + alice.uid, {{"fcmToken", "device-1"}}, false), 200);
    json images = json::array();
    for (int i = 0; i < 8; ++i)
        images.push_back(
            alice.upload(alice.uid + "/" + std::to_string(i) + ".jpg", selfieBytes(i), "image/jpeg"));
    json prompts = json::array();
    // Three prompts with 8 images each make the 24 used in the pack document and expected in the
    // result. The seeds are 40, 41 and 42.
    for (int p = 0; p < 3; ++p)
        prompts.push_back({{"id", "t" + std::to_string(p)},
                           {"prompt", "portrait as an astronaut"},
                           {"negativePrompt", "blurry"},
                           {"seed", 40 + p},
                           {"imagesPerPrompt", 8}});
    auto [status, reply] = alice.call("sendTrain", {{"userId", alice.uid},
                                                    {"packId", "P1"},
                                                    {"userType", "woman"},
                                                    {"images", images},
                                                    {"prompts", prompts}});
    ASSERT_EQ(status, 200) << reply.dump();
    const std::string modelId = reply["result"]["body"].value("modelId", "");
    const std::string appPack = "userModels/" + alice.uid + "/models/" + modelId + "/packs/P1";
    // The test plays the app's part and writes the pack document itself with status 1. The model
    // id comes from the reply, so this can only follow sendTrain. Status 3 is what the test waits
    // for later.
    ASSERT_EQ(alice.putDocument(
                  appPack,
                  {{"modelId", modelId}, {"userId", alice.uid}, {"status", 1}, {"totalImageCount", 24}},
                  true),
              200);

    // Killed while it renders the pack.
    Database db(engines.storeURL);
    ASSERT_TRUE(db.ok()) << db.error();
    // The jobs table is read directly to catch the moment when the pack job is running; a kill
    // before or after that would not test a takeover.
    ASSERT_TRUE(eventually(
        [&] {
            return db.value(
                       "SELECT count(*) FROM jobs WHERE kind = 'generation.pack' AND state = 'running'") ==
                   "1";
        },
        std::chrono::seconds(120)));
    // SIGKILL gives the server no chance to release its job, so the row is left as a crash would
    // leave it.
    a->kill(SIGKILL);

    // Started only after the first server is dead, so everything it knows of the job comes from
    // the shared database and bucket.
    auto b = start(1, quick);
    HttpTestClient onB = through(*b, alice);
    ASSERT_TRUE(eventually(
        [&] {
            auto doc = onB.document(appPack);
            return doc.contains("fields") && doc["fields"].value("status", 0) == 3;
        },
        std::chrono::seconds(240)));
    auto [resultStatus, result] =
        onB.call("getResult", {{"userId", alice.uid}, {"modelId", modelId}, {"packId", "P1"}});
    ASSERT_EQ(resultStatus, 200) << result.dump();
    EXPECT_EQ(result["result"]["body"]["results"].size(), 24u);
    // One ready message, however many times the job ran.
    auto messages = onB.request("POST", "/v1/query",
                                json{{"collection", "userMessages/" + alice.uid + "/messages"}}.dump());
    ASSERT_EQ(messages.status, 200) << messages.body;
    EXPECT_EQ(messages.json()["documents"].size(), 1u) << messages.body;
    // Still a single row: the job was taken over, not queued a second time.
    EXPECT_EQ(db.value("SELECT count(*) FROM jobs WHERE kind = 'generation.pack'"), "1");
}

TEST_F(ScaleOut, DeletingAUserLeavesNothingOfThemInTheDatabaseOrTheBucket) {
    auto a = start(0), b = start(1);
    // The two users sign in through different servers. Bob is the control: his objects must
    // survive the deletion.
    HttpTestClient alice(a->base()), bob(b->base());
    alice.signIn();
    bob.signIn();
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(
            alice.upload(alice.uid + "/" + std::to_string(i) + ".jpg", selfieBytes(i), "image/jpeg").empty());
        ASSERT_FALSE(
            bob.upload(bob.uid + "/" + std::to_string(i) + ".jpg", selfieBytes(i), "image/jpeg").empty());
    }
    ASSERT_EQ(alice.putDocument("userModels/" + alice.uid + "/models/m1", {{"userId", alice.uid}}, false),
              200);
    ASSERT_EQ(alice.putDocument("fcmTokens/" + alice.uid, {{"fcmToken", "t"}}, false), 200);
    // Counted before the deletion, so that the empty listing afterwards is known to be its effect.
    ASSERT_EQ(engines.keys("objects/" + alice.uid + "/").size(), 3u);

    // Deleted through the other server.
    auto deleted = through(*b, alice).request("POST", "/v1/accounts:delete");
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_TRUE(engines.keys("objects/" + alice.uid + "/").empty());
    EXPECT_EQ(engines.keys("objects/" + bob.uid + "/").size(), 3u);
    Database db(engines.storeURL);
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_EQ(db.value("SELECT count(*) FROM users WHERE uid = $1", {alice.uid}), "0");
    // The prefix is compared with substr and not LIKE, in which an underscore or percent sign in
    // the uid would act as a wildcard.
    EXPECT_EQ(
        db.value("SELECT count(*) FROM objects WHERE substr(path, 1, length($1)) = $1", {alice.uid + "/"}),
        "0");
    // The fields are searched as text as well, so a document stored under another path that still
    // mentions the uid counts as a remainder.
    EXPECT_EQ(
        db.value("SELECT count(*) FROM documents WHERE strpos(path, $1) > 0 OR strpos(fields::text, $1) > 0",
                 {alice.uid}),
        "0");
    EXPECT_EQ(
        db.value("SELECT count(*) FROM objects WHERE substr(path, 1, length($1)) = $1", {bob.uid + "/"}),
        "3");
    // Alice's token opens nothing on either server.
    EXPECT_EQ(alice.request("GET", "/v1/documents/fcmTokens/" + alice.uid).status, 401);
}

TEST_F(ScaleOut, AnUploadCutOffMidwayLeavesThePreviousObjectServedWhole) {
    auto a = start(0), b = start(1);
    HttpTestClient alice(a->base());
    alice.signIn();
    // 6 MiB of 'a', while the upload that is cut off sends 'b', so a partly replaced object cannot
    // compare equal.
    const std::string first(6 << 20, 'a');
    std::string url = alice.upload(alice.uid + "/big.bin", first, "application/octet-stream");
    ASSERT_FALSE(url.empty());

    // A second upload of the same path announces 12 MiB and stops after 7.
    {
        // A raw socket lets the request promise a Content-Length and then close the connection
        // before the body is complete.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(ports[0]);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::string head =
            "PUT /v1/storage/" + alice.uid + "/big.bin HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
            alice.token +
            "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(12 << 20) +
            "\r\n\r\n";
        // Without MSG_NOSIGNAL, writing after the server has closed the connection would raise
        // SIGPIPE and end the whole test program.
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        const std::string chunk(1 << 20, 'b');
        // A chunk sent only in part does no harm here: the body just falls even further short of
        // the 12 MiB announced.
        for (int i = 0; i < 7; ++i)
            ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    // Whichever server is asked, the first version comes whole.
    for (const auto* server : {a.get(), b.get()}) {
        std::string address = url;
        // The URL starts with the public address whichever server is meant, so that part is
        // swapped for the server's own to make sure each one is asked.
        address.replace(0, publicURL.size(), server->base());
        ASSERT_TRUE(
            eventually([&] { return alice.request("GET", address).body == first; }, std::chrono::seconds(60)))
            << "the object through " << server->base() << " is not the first version";
    }
}

TEST_F(ScaleOut, AWrongSecretKeyStopsTheStartWithAnErrorNamingTheEndpoint) {
    // Everything but the secret key is right, so the refusal must come from the object store. The
    // constructor returns after the first line, which here is the error message.
    ServerProcess wrong(engines, ports[0], publicURL, {}, "not-the-secret-key");
    EXPECT_FALSE(wrong.listening());
    EXPECT_NE(wrong.firstLine().find(engines.endpoint), std::string::npos) << wrong.firstLine();
    // The message names the endpoint to help the operator, but must not repeat the key.
    EXPECT_EQ(wrong.firstLine().find("not-the-secret-key"), std::string::npos) << wrong.firstLine();
    // The server has to stop by itself with code 1; being killed would give -1.
    EXPECT_EQ(wrong.exitStatus(), 1);
}

} // namespace
