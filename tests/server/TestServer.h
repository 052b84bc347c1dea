#pragma once

#include "RawHttp.h"
#include "Server/Server.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace servertest {

// A fresh folder under the system's temporary folder, removed at scope exit.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct User {
    std::string uid;
    std::string token;
};

// Whether the suites run on several servers' engines (LUMO_TEST_ENGINES set): TestServer then keeps
// its data in a fresh PostgreSQL database (and files in a fresh bucket). Tests of what only the
// single-server store does (its SQLite file, its folder) skip themselves then.
bool onEngines();
// A loopback port free at the moment of asking.
unsigned short freePort();

// An in-process server on a free loopback port with its data in a temporary folder (and, on the
// engines, a fresh database and bucket).
class TestServer {
  public:
    explicit TestServer(const std::function<void(server::ServerOptions&)>& adjust = {},
                        const std::function<void(server::Server&)>& beforeStart = {});
    ~TestServer();

    [[nodiscard]] unsigned short port() const { return server_->port(); }
    [[nodiscard]] server::Server& server() { return *server_; }
    [[nodiscard]] const std::filesystem::path& dataFolder() const { return folder_.path(); }
    [[nodiscard]] User signIn();

  private:
    TemporaryFolder folder_;
    std::unique_ptr<server::Server> server_;
};

} // namespace servertest
