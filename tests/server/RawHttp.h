#pragma once

#include <chrono>
#include <map>
#include <string>

namespace servertest {

// A reply as read off the wire.
struct Reply {
    int status = 0;                             // 0: no reply (closed or timed out)
    std::map<std::string, std::string> headers; // names lower-case
    std::string body;
};

// A plain blocking TCP connection to 127.0.0.1:port with a read deadline.
class Connection {
  public:
    explicit Connection(unsigned short port);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Reads one response (Content-Length, chunked, or until close); `noBody` for the answer to HEAD.
    Reply readReply(std::chrono::milliseconds timeout = std::chrono::seconds(5), bool noBody = false);
    // Reads until `text` has arrived (kept in the buffer) or the deadline passes.
    bool readUntil(const std::string& text, std::chrono::milliseconds timeout);
    // Takes the next complete server-sent event ("...\n\n") from the stream; empty on timeout.
    std::string nextEvent(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the server closed the connection within the deadline.
    bool closedByPeer(std::chrono::milliseconds timeout);
    void close();

  private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    bool eof_ = false;
    std::string buffer_;
};

// One request on its own connection; `raw` is sent as is.
Reply exchange(unsigned short port, const std::string& raw,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A well-formed request with an optional bearer token and JSON body.
Reply request(unsigned short port, const std::string& method, const std::string& target,
              const std::string& token = "", const std::string& body = "",
              const std::string& contentType = "application/json");

std::string buildRequest(const std::string& method, const std::string& target, const std::string& token,
                         const std::string& body, const std::string& contentType = "application/json");

} // namespace servertest
