/*
 * Starts a lumo-server as a child process, learns its port from its log, and talks to it over
 * HTTP. The constructor forks, polls the log for the listening line, then polls /healthz through
 * rawRequest; both waits share one 30-second deadline. pid_ ties start and stop together: above
 * zero means a child still to be reaped, and stop resets it to -1.
 */
#include "ServerProcess.h"

#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace cloudtest {

namespace {
// libcurl takes any return value other than the byte count it passed as an error and aborts the
// transfer.
size_t append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}
} // namespace

RawResponse rawRequest(const std::string& method, const std::string& url, const std::string& bearer,
                       const std::string& body) {
    RawResponse response;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // The list copies the string, so the temporary may go at the end of the statement.
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A POST or PUT without a body still sets a size of 0, so libcurl sends an empty body.
    // CURLOPT_POSTFIELDS keeps only the pointer; body has to outlive the perform call.
    if (!body.empty() || method == "POST" || method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    // On a failed transfer the status stays 0, which the /healthz loop reads as not ready yet.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp overwrites the six X's in place, so the string must be writable and path_ is taken
    // from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-cloud-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ServerProcess::ServerProcess(std::filesystem::path dataDirectory, std::vector<std::string> extraArguments,
                             int port) {
    std::filesystem::create_directories(dataDirectory);
    // Process id plus clock ticks give each start its own log; a restart over the same folder
    // can't pick up the port of an earlier run.
    auto logFile = dataDirectory /
                   ("server-" + std::to_string(::getpid()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".log");
    std::vector<std::string> arguments{LUMO_SERVER_PATH, "--data", dataDirectory.string(), "--port",
                                       std::to_string(port)};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The server's output goes to a file, so a full pipe can never stall it.
        FILE* out = std::freopen(logFile.c_str(), "w", stdout);
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process.
        if (!out) ::_exit(127);
        ::dup2(::fileno(stdout), STDERR_FILENO);
        // The pointers refer to the strings in arguments, which stay alive until execv replaces
        // the process; execv needs the closing null.
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The first line names the port once the server listens.
    const std::string marker = "lumo-server listening on ";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reopened and read from the top on each pass, as the line may appear at any time.
        std::ifstream in(logFile);
        std::string line;
        while (std::getline(in, line)) {
            auto at = line.find(marker);
            if (at == std::string::npos) continue;
            auto colon = line.rfind(':');
            port_ = std::atoi(line.c_str() + colon + 1);
            break;
        }
        if (port_ > 0) break;
        int status = 0;
        // The child is reaped here, so pid_ is cleared and its number is not signalled later.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("lumo-server exited at start; see " + logFile.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port_ <= 0) {
        // A constructor that throws gets no destructor call, so the child must be stopped here.
        stop(SIGKILL);
        throw std::runtime_error("lumo-server did not start listening");
    }
    baseURL_ = "http://127.0.0.1:" + std::to_string(port_);
    while (std::chrono::steady_clock::now() < deadline) {
        if (rawRequest("GET", baseURL_ + "/healthz").status == 200) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop(SIGKILL);
    throw std::runtime_error("lumo-server did not answer /healthz");
}

ServerProcess::~ServerProcess() {
    stop(SIGTERM);
}

void ServerProcess::killHard() {
    stop(SIGKILL);
}

void ServerProcess::stop(int signal) {
    // Makes a second stop harmless, as when the destructor runs after killHard.
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // With WNOHANG, 0 means the child still runs; its pid or -1 ends the wait. After 10 seconds
    // SIGKILL follows, with a blocking wait to reap it.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

} // namespace cloudtest
