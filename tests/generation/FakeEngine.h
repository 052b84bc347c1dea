/*
 * Listens on a loopback port of the kernel's choosing, reads one HTTP request per connection,
 * records it and sends back what the handler returns. One thread accepts connections and starts a
 * worker thread for each, so requests can overlap and handlers may run at the same time. The
 * workers share the request list under a mutex and count overlapping work in atomics. Stopping
 * wakes delayed workers, closes the listening socket and joins the threads.
 */
#pragma once

// A stand-in for a diffusion engine's /sdapi/v1 API on a loopback port: it records every request
// and answers as the test tells it (canned pictures, slowly, with garbage, or not at all).
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server::testing {

class FakeEngine {
  public:
    struct Request {
        std::string method, path;
        nlohmann::json body; // null when the body is not JSON
    };
    struct Answer {
        int status = 200;
        std::string body;
        double delaySeconds = 0; // the engine "works" this long before answering
        bool hangUp = false;     // close the connection without a word, as a dying engine does
    };
    using Handler = std::function<Answer(const Request&)>;

    // The socket is bound and listening before the constructor returns, so a client may connect as
    // soon as it has url().
    explicit FakeEngine(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, and getsockname below reads back which one it
        // was.
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~FakeEngine() { stop(); }

    // Closes the port: from now on connections are refused, as with an engine that died.
    void stop() {
        // The exchange lets only the first call through, so the destructor does nothing after an
        // explicit stop().
        if (stopped_.exchange(true)) return;
        { std::lock_guard lock(sleepMutex_); }
        // Passing through sleepMutex_ after setting stopped_ closes a gap: a worker cannot test
        // the flag, miss this notification and then sleep for its full delay.
        awake_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // Once the acceptor has ended, no new worker can be added to workers_.
        acceptor_.join();
        std::unique_lock lock(mutex_);
        for (auto& t : workers_)
            t.join();
        workers_.clear();
    }

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Matches by prefix, so "/a" also finds "/a/b" and "/a?x=1".
    [[nodiscard]] std::vector<Request> requestsTo(const std::string& path) const {
        std::vector<Request> out;
        for (auto& r : requests())
            if (r.path.rfind(path, 0) == 0) out.push_back(r);
        return out;
    }
    // The highest number of requests that were in the handler or its delay at the same moment.
    [[nodiscard]] int mostAtOnce() const { return mostAtOnce_; }

    static std::string json(const nlohmann::json& value) { return value.dump(); }

  private:
    void acceptLoop() {
        while (!stopped_) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        std::string data;
        char buffer[65536];
        std::size_t headerEnd = std::string::npos, contentLength = 0;
        while (true) {
            // The header end is looked up until it is found once, so the length is parsed a single
            // time. Both spellings of the header name are 16 characters long with the colon and
            // space.
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                auto at = data.find("Content-Length: ");
                if (at == std::string::npos) at = data.find("content-length: ");
                if (at != std::string::npos && at < headerEnd)
                    contentLength = std::stoul(data.substr(at + 16));
            }
            // With the blank line at offset 100 and a length of 20, reading goes on until 124
            // bytes are there.
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(client);
                return;
            }
            data.append(buffer, std::size_t(n));
        }
        Request request;
        // In "POST /x HTTP/1.1" the spaces are at 4 and 7, which gives the method "POST" and the
        // path "/x".
        auto firstSpace = data.find(' '), secondSpace = data.find(' ', firstSpace + 1);
        request.method = data.substr(0, firstSpace);
        request.path = data.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        request.body = nlohmann::json::parse(data.substr(headerEnd + 4), nullptr, false);
        if (request.body.is_discarded()) request.body = nullptr;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs and with the lock released again, so a handler can
            // call requests() and find its own request there.
            requests_.push_back(request);
        }
        int now = ++atOnce_;
        // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
        // now.
        for (int seen = mostAtOnce_; now > seen && !mostAtOnce_.compare_exchange_weak(seen, now);) {
        }
        Answer answer = handler_(request);
        // The engine is busy rendering; a client that gave up has closed its end meanwhile.
        if (answer.delaySeconds > 0) {
            std::unique_lock lock(sleepMutex_);
            // stop() ends this wait early through the predicate.
            awake_.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds),
                            [&] { return stopped_.load(); });
        }
        // Counted down before the reply goes out; otherwise a client that sends its next request
        // right after the answer could be counted as two at once.
        --atOnce_;
        if (answer.hangUp) {
            ::close(client);
            return;
        }
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) +
                            " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
        for (std::size_t sent = 0; sent < reply.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, where
            // SIGPIPE would end the test process.
            ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += std::size_t(n);
        }
        ::close(client);
    }

    Handler handler_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<int> atOnce_{0}, mostAtOnce_{0};
    mutable std::mutex mutex_;
    std::mutex sleepMutex_;
    std::condition_variable awake_;
    std::vector<Request> requests_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

} // namespace server::testing
