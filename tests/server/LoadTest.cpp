// Open streams and slow senders must not starve anybody else.
#include "TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace servertest;

namespace {

TEST(LoadTest, FiftyStreamsAndSlowSendersLeaveRoomForAnotherUser) {
    TestServer server;
    const unsigned short port = server.port();
    std::vector<User> users;
    for (int i = 0; i < 5; ++i)
        users.push_back(server.signIn());

    std::vector<std::unique_ptr<Connection>> streams;
    for (int i = 0; i < 50; ++i) {
        const User& u = users[static_cast<std::size_t>(i) % users.size()];
        auto c = std::make_unique<Connection>(port);
        ASSERT_TRUE(c->send(
            buildRequest("GET", "/v1/listen?collection=userModels/" + u.uid + "/models", u.token, "")));
        ASSERT_EQ(c->readReply().status, 200) << "stream " << i;
        streams.push_back(std::move(c));
    }
    // Slow senders: half a header, and a body that trickles in.
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 8; ++i) {
        auto c = std::make_unique<Connection>(port);
        c->send(i % 2 ? "GET /healthz HTTP/1.1\r\nX-Slow: a"
                      : "PUT /v1/documents/a/b HTTP/1.1\r\nContent-Length: 1000\r\n\r\n{");
        slow.push_back(std::move(c));
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (std::size_t i = 0; i < slow.size(); i += 2)
                slow[i]->send(" ");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    auto started = std::chrono::steady_clock::now();
    User newcomer = server.signIn();
    Reply put = request(port, "PUT", "/v1/documents/userModels/" + newcomer.uid + "/models/m", newcomer.token,
                        R"({"fields":{"status":1}})");
    Reply get =
        request(port, "GET", "/v1/documents/userModels/" + newcomer.uid + "/models/m", newcomer.token);
    auto elapsed = std::chrono::steady_clock::now() - started;
    trickling = false;
    trickle.join();

    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(get.status, 200);
    EXPECT_LT(elapsed, std::chrono::seconds(1));

    // The streams are alive: each gets its first state, and a write reaches the right one.
    for (auto& c : streams)
        EXPECT_NE(c->nextEvent().find("data: "), std::string::npos);
    request(port, "PUT", "/v1/documents/userModels/" + users[0].uid + "/models/x", users[0].token,
            R"({"fields":{}})");
    EXPECT_NE(streams[0]->nextEvent().find("\"id\":\"x\""), std::string::npos);
    EXPECT_NE(streams[5]->nextEvent().find("\"id\":\"x\""), std::string::npos);
}

} // namespace
