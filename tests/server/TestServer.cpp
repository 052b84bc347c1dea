#include "TestServer.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>

namespace servertest {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-server-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestServer::TestServer(const std::function<void(server::ServerOptions&)>& adjust,
                       const std::function<void(server::Server&)>& beforeStart) {
    server::ServerOptions options;
    options.dataFolder = folder_.path();
    options.port = 0;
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
