/*
 * Starts a server inside the test process and cleans up after it. The constructor sets up the
 * options, lets the test adjust them, builds the server, gives the test access to it and only then
 * starts it; the destructor stops it before the members are destroyed.
 */
#include "TestServer.h"

#include "PgTestSupport.h"
#include "S3TestSupport.h"

#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace servertest {

bool onEngines() {
    // Unset, empty and "0" all mean no; any other value means yes.
    const char* value = std::getenv("LUMO_TEST_ENGINES");
    return value && *value && std::string(value) != "0";
}

unsigned short freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 from the zeroed address lets the system choose, and getsockname() tells which it
    // took. The socket is closed again, so another process may take the port before the caller
    // does.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X in place, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-server-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestServer::TestServer(const std::function<void(server::ServerOptions&)>& adjust,
                       const std::function<void(server::Server&)>& beforeStart) {
    server::ServerOptions options;
    options.dataFolder = folder_.path();
    options.port = 0;
    if (onEngines()) {
        auto database = freshPostgresDatabase();
        if (!database)
            throw std::runtime_error("LUMO_TEST_ENGINES is set, but no PostgreSQL test engine runs");
        options.store = *database;
        options.objects = freshS3Spec();
        // Several servers' mode needs the address clients use before it starts.
        options.port = freePort();
        options.publicURL = "http://127.0.0.1:" + std::to_string(options.port);
    }
    // Runs after the defaults, so a test can override any of them.
    if (adjust) adjust(options);
    server_ = std::make_unique<server::Server>(options);
    if (beforeStart) beforeStart(*server_);
    server_->start();
}

TestServer::~TestServer() {
    server_->stop();
}

User TestServer::signIn() {
    Reply reply = request(port(), "POST", "/v1/accounts:signInAnonymously");
    if (reply.status != 200) throw std::runtime_error("sign-in failed: " + reply.body);
    auto json = nlohmann::json::parse(reply.body);
    return {json["uid"].get<std::string>(), json["token"].get<std::string>()};
}

} // namespace servertest
