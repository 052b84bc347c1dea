#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace cloudtest {

// A lumo-server child process on a free loopback port, with its data in a folder the test owns.
class ServerProcess {
  public:
    // Starts the server and waits until it answers /healthz. Throws when it does not come up.
    // `port` 0 lets the system pick a free port.
    explicit ServerProcess(std::filesystem::path dataDirectory, std::vector<std::string> extraArguments = {},
                           int port = 0);
    ~ServerProcess(); // SIGTERM, then SIGKILL if it lingers
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    [[nodiscard]] const std::string& baseURL() const { return baseURL_; }
    [[nodiscard]] int port() const { return port_; }
    // kill -9: no chance to flush anything.
    void killHard();

  private:
    void stop(int signal);

    pid_t pid_ = -1;
    int port_ = 0;
    std::string baseURL_;
};

// A fresh folder under the system temp folder, removed with its contents at destruction.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A plain HTTP request outside HttpCloud (for calls without a token and for download URLs).
struct RawResponse {
    long status = 0;
    std::string body;
};
RawResponse rawRequest(const std::string& method, const std::string& url, const std::string& bearer = {},
                       const std::string& body = {});

} // namespace cloudtest
