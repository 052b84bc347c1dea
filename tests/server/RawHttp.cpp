/*
 * Speaks HTTP/1.1 to a server on the loopback address through a bare socket, so a test controls
 * the exact bytes sent and sees those that come back. The blocking readers share one buffer:
 * fill() appends what arrives, and they cut replies or events off its front. Bytes past the cut
 * stay for the next call, so a reply's headers can be read first and the events that follow
 * afterwards. Timeouts become one absolute deadline, so many small reads cannot stretch the wait.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace servertest {

using Clock = std::chrono::steady_clock;

Connection::Connection(unsigned short port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        // Marks the object as unconnected, so connected() reports false and the destructor does
        // not close the same descriptor twice.
        fd_ = -1;
        return;
    }
    // Turns off Nagle's algorithm, so a request sent in small pieces leaves without waiting for
    // earlier pieces to be acknowledged.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Connection::~Connection() {
    close();
}

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second call harmless. The buffer is kept, so data already received can still be
    // taken.
    fd_ = -1;
}

bool Connection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may accept part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into a false return instead of a SIGPIPE that would end the test process.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns false both for an expired deadline and for a finished connection; eof_ tells the two
// apart, which closedByPeer() relies on.
bool Connection::fill(Clock::time_point deadline) {
    if (fd_ < 0 || eof_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // A receive error, such as a reset, counts as the end of the stream just like an orderly
    // close.
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool Connection::readUntil(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (buffer_.find(text) == std::string::npos)
        if (!fill(deadline)) return false;
    return true;
}

std::string Connection::nextEvent(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (true) {
        auto end = buffer_.find("\n\n");
        if (end != std::string::npos) {
            // The blank line stays part of the event: with "data: a\n\ndata: b" buffered, end is
            // 7, nine characters are returned and "data: b" remains.
            std::string event = buffer_.substr(0, end + 2);
            buffer_.erase(0, end + 2);
            return event;
        }
        if (!fill(deadline)) return {};
    }
}

bool Connection::closedByPeer(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!eof_) {
        // Data arriving meanwhile is buffered and the wait goes on; a failed fill without eof_
        // means the time ran out.
        if (!fill(deadline) && !eof_) return false;
    }
    return true;
}

Reply Connection::readReply(std::chrono::milliseconds timeout, bool noBody) {
    auto deadline = Clock::now() + timeout;
    Reply reply;
    while (buffer_.find("\r\n\r\n") == std::string::npos)
        if (!fill(deadline)) return reply;
    auto headerEnd = buffer_.find("\r\n\r\n");
    std::string head = buffer_.substr(0, headerEnd);
    buffer_.erase(0, headerEnd + 4);
    // Skip interim answers (100 Continue).
    if (head.rfind("HTTP/1.1 1", 0) == 0) return readReply(timeout, noBody);
    if (head.size() < 12) return reply;
    // The code starts after the nine characters of "HTTP/1.1 "; with three digits that makes the
    // minimum of 12 checked above.
    reply.status = std::atoi(head.c_str() + 9);
    std::size_t pos = head.find("\r\n");
    // Here pos is the CRLF before a header line. In "HTTP/1.1 200 OK\r\nA: b\r\nC: d" pos is 15
    // and next is 21, giving the 4 characters "A: b". The last line has no CRLF, so it runs to the
    // end. A repeated name keeps its last value.
    while (pos != std::string::npos) {
        std::size_t next = head.find("\r\n", pos + 2);
        std::string line =
            head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(value.begin());
            reply.headers[name] = value;
        }
        pos = next;
    }
    // An answer to HEAD may announce a length without sending a body, so waiting for it would use
    // up the whole timeout.
    if (noBody || reply.status == 204 || reply.status == 304) return reply; // never a body
    if (auto length = reply.headers.find("content-length"); length != reply.headers.end()) {
        std::size_t size = std::stoul(length->second);
        while (buffer_.size() < size)
            if (!fill(deadline)) break;
        // After a timeout or early close this is the shorter part that arrived.
        reply.body = buffer_.substr(0, std::min(size, buffer_.size()));
        buffer_.erase(0, reply.body.size());
    } else if (reply.headers["content-type"] != "text/event-stream") {
        while (fill(deadline)) {
        }
        reply.body = buffer_;
        buffer_.clear();
    }
    return reply;
}

Reply exchange(unsigned short port, const std::string& raw, std::chrono::milliseconds timeout) {
    Connection connection(port);
    if (!connection.connected()) return {};
    // The result is not checked, so a reply is still read if the server answered before taking the
    // whole request.
    connection.send(raw);
    return connection.readReply(timeout);
}

std::string buildRequest(const std::string& method, const std::string& target, const std::string& token,
                         const std::string& body, const std::string& contentType) {
    std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) raw += "Authorization: Bearer " + token + "\r\n";
    // These methods announce a length even when the body is empty, as "Content-Length: 0".
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
        raw += "Content-Type: " + contentType + "\r\n";
        raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return raw + "\r\n" + body;
}

Reply request(unsigned short port, const std::string& method, const std::string& target,
              const std::string& token, const std::string& body, const std::string& contentType) {
    return exchange(port, buildRequest(method, target, token, body, contentType));
}

} // namespace servertest
