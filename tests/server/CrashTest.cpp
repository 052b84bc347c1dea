// The real binary: its first line names the port; kill -9 loses no acknowledged write.
#include "RawHttp.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace servertest;

namespace {

// LUMO_BINARY_DIR has to be a macro for a string literal, because the two literals are joined at
// compile time. Both ServerProcess and runToEnd exec this path and pass it as argv[0].
const char* const serverBinary = LUMO_BINARY_DIR "/Server/lumo-server";

// lumo-server as a child process; reads the port from its first line.
class ServerProcess {
  public:
    // Blocks until the child has printed a line or closed its stdout, so port() is settled once
    // the constructor returns. A start that fails leaves port() at 0, which the tests check before
    // they send a request.
    ServerProcess(const std::filesystem::path& data, const std::vector<std::string>& extra = {}) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            // Port 0 leaves the choice of a free port to the system, so the real number has to be
            // read back from the output.
            std::vector<std::string> args = {serverBinary, "--data", data.string(), "--port", "0"};
            args.insert(args.end(), extra.begin(), extra.end());
            // execv wants an array of plain char pointers. They point into the strings of args,
            // which must therefore stay unchanged until the exec.
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(serverBinary, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent's copy of the write end is closed by now, so fgets meets end of file if the
        // child exits silently; with it open the read would wait forever. The stream stays open
        // until the destructor, so later output of the child does not hit a closed pipe.
        output_ = ::fdopen(out[0], "r");
        char line[256] = {};
        if (output_ && std::fgets(line, sizeof line, output_)) firstLine_ = line;
        auto colon = firstLine_.rfind(':');
        if (firstLine_.rfind("lumo-server listening on ", 0) == 0 && colon != std::string::npos)
            port_ = static_cast<unsigned short>(std::stoi(firstLine_.substr(colon + 1)));
    }
    ~ServerProcess() {
        // SIGKILL: a graceful exit would only add the leak checker's long scan of a sanitizer build.
        kill(SIGKILL);
        if (output_) std::fclose(output_);
    }
    void kill(int signal) {
        // A pid of -1 would make ::kill signal every process this user may signal, and 0 the
        // test's own process group. The check also makes a second call harmless, such as the
        // destructor's after an explicit kill.
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The child has been reaped, so the system may give its number to another process;
        // forgetting it keeps a later call from signalling a stranger.
        pid_ = -1;
    }
    [[nodiscard]] unsigned short port() const { return port_; }
    [[nodiscard]] const std::string& firstLine() const { return firstLine_; }

  private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::string firstLine_;
    unsigned short port_ = 0;
};

TEST(CrashTest, AcknowledgedWritesSurviveKillNine) {
    TemporaryFolder data;
    std::string uid, token;
    int acknowledged = 0;
    {
        ServerProcess server(data.path());
        ASSERT_NE(server.port(), 0) << "first line: " << server.firstLine();
        auto signIn =
            nlohmann::json::parse(request(server.port(), "POST", "/v1/accounts:signInAnonymously").body);
        uid = signIn["uid"];
        token = signIn["token"];
        // Model m0 holds n 0 and so on up to m49. A write counts once its 200 has arrived, which
        // is the acknowledgement the test relies on.
        for (int i = 0; i < 50; ++i) {
            Reply r = request(server.port(), "PUT",
                              "/v1/documents/userModels/" + uid + "/models/m" + std::to_string(i), token,
                              R"({"fields":{"n":)" + std::to_string(i) + "}}");
            if (r.status == 200) ++acknowledged;
        }
        ASSERT_EQ(request(server.port(), "PUT", "/v1/storage/" + uid + "/a.jpg", token, "bytes", "image/jpg")
                      .status,
                  200);
        // No shutdown code can run on SIGKILL, so whatever the next server finds was on disk or
        // with the kernel already. The call returns after the process has ended, which frees the
        // folder.
        server.kill(SIGKILL);
    }
    ASSERT_EQ(acknowledged, 50);
    ServerProcess restarted(data.path());
    ASSERT_NE(restarted.port(), 0);
    // The token was issued before the kill, so this query succeeds only if the account survived
    // along with the documents.
    auto all = nlohmann::json::parse(request(restarted.port(), "POST", "/v1/query", token,
                                             R"({"collection":"userModels/)" + uid + R"(/models"})")
                                         .body);
    EXPECT_EQ(all["documents"].size(), 50u) << "the token and every document are still there";
    EXPECT_EQ(request(restarted.port(), "GET", "/v1/storage/" + uid + "/a.jpg", token).body, "bytes");
}

// Runs lumo-server to its end (it is expected to refuse at once); its exit code and stderr.
struct Outcome {
    int code = -1;
    std::string errors;
};
// Returns when the child's stderr closes, so a server that kept running would block the call.
// Reading comes before waitpid because a child that fills the pipe would otherwise wait for a
// reader while the parent waits for its exit.
Outcome runToEnd(const std::vector<std::string>& arguments) {
    int err[2];
    if (::pipe(err) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        std::vector<std::string> args = {serverBinary};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(serverBinary, argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    Outcome out;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(err[0], buffer, sizeof buffer)) > 0)
        out.errors.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1 and a failed exec gives 127; neither can pass for the
    // codes 3 and 4 the tests expect.
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(CrashTest, ASecondServerOnTheSameFolderRefusesAndTheFirstKeepsServing) {
    TemporaryFolder data;
    ServerProcess first(data.path());
    ASSERT_NE(first.port(), 0) << first.firstLine();
    auto signIn = nlohmann::json::parse(request(first.port(), "POST", "/v1/accounts:signInAnonymously").body);
    std::string uid = signIn["uid"], token = signIn["token"];

    // Port 0 again, so the two servers cannot clash over a port and the refusal must come from the
    // shared folder.
    auto second = runToEnd({"--data", data.path().string(), "--port", "0"});
    EXPECT_EQ(second.code, 3);
    EXPECT_NE(
        second.errors.find("the data folder " + data.path().string() + " is in use by another lumo-server"),
        std::string::npos)
        << second.errors;
    EXPECT_NE(second.errors.find("(process "), std::string::npos)
        << "names the running process: " << second.errors;

    EXPECT_EQ(request(first.port(), "PUT", "/v1/documents/fcmTokens/" + uid, token,
                      R"({"fields":{"fcmToken":"t"}})")
                  .status,
              200)
        << "the first server still serves";
}

TEST(CrashTest, ADamagedStoreStopsTheServerUntilItIsToldToRecover) {
    TemporaryFolder data;
    {
        ServerProcess server(data.path());
        ASSERT_NE(server.port(), 0);
        ASSERT_EQ(request(server.port(), "POST", "/v1/accounts:signInAnonymously").status, 200);
    }
    auto store = data.path() / "lumo.sqlite";
    // SQLite keeps its write-ahead log and shared memory in these side files. The killed server
    // may have left them, and they must not be combined with the damaged file; remove accepts a
    // missing file.
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(store.string() + suffix);
    {
        FILE* f = std::fopen(store.c_str(), "wb");
        // Yields 11, 84, 157, 230, 47 and so on, while a SQLite file begins with the letter S,
        // which is 83. The fixed pattern and length let the size checks below recognise the file.
        for (int i = 0; i < 100; ++i)
            std::fputc((i * 73 + 11) & 0xff, f);
        std::fclose(f);
    }

    auto refused = runToEnd({"--data", data.path().string(), "--port", "0"});
    EXPECT_EQ(refused.code, 4);
    EXPECT_NE(refused.errors.find("cannot be read"), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find("--recover"), std::string::npos)
        << "offers the way out: " << refused.errors;
    EXPECT_EQ(std::filesystem::file_size(store), 100u) << "a refused start touches nothing";

    ServerProcess recovered(data.path(), {"--recover"});
    ASSERT_NE(recovered.port(), 0) << recovered.firstLine();
    EXPECT_EQ(request(recovered.port(), "POST", "/v1/accounts:signInAnonymously").status, 200)
        << "starts empty";
    int setAside = 0;
    // Recovery moves the old store into a folder whose name starts with "damaged-"; the 100 bytes
    // must be inside it.
    for (const auto& entry : std::filesystem::directory_iterator(data.path()))
        if (entry.path().filename().string().rfind("damaged-", 0) == 0) {
            ++setAside;
            EXPECT_EQ(std::filesystem::file_size(entry.path() / "lumo.sqlite"), 100u) << "nothing is deleted";
        }
    EXPECT_EQ(setAside, 1);
}

TEST(CrashTest, BadArgumentsAndConfigFile) {
    TemporaryFolder data;
    std::string config = (data.path() / "config.json").string();
    FILE* f = std::fopen(config.c_str(), "w");
    std::fputs(R"({"onboarding_help_grow": true})", f);
    std::fclose(f);
    // A subfolder keeps the server's data apart from config.json, and from folder "e" of the
    // second server, which starts while this one still runs.
    ServerProcess server(data.path() / "d", {"--config", config});
    ASSERT_NE(server.port(), 0) << server.firstLine();
    // fgets keeps the line break, so the expected text ends with one too.
    EXPECT_EQ(server.firstLine(),
              "lumo-server listening on 127.0.0.1:" + std::to_string(server.port()) + "\n");
    auto signIn =
        nlohmann::json::parse(request(server.port(), "POST", "/v1/accounts:signInAnonymously").body);
    auto values = nlohmann::json::parse(request(server.port(), "GET", "/v1/config", signIn["token"]).body);
    EXPECT_EQ(values["values"]["onboarding_help_grow"], true);

    // The port is not a number, so no listening line appears and port() stays 0.
    ServerProcess noPort(data.path() / "e", {"--port", "x"});
    EXPECT_EQ(noPort.port(), 0);
}

} // namespace
