/*
 * Accepts connections on a background thread that the constructor starts and the destructor joins,
 * handling one at a time. The test thread sets routes and reads hit counts while that thread looks
 * them up, so one mutex guards both maps. Routes may be added or replaced while the server runs,
 * and a request gets the answer held when it is looked up.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A few lines of HTTP/1.0 on a free loopback port: each route answers a fixed status and body,
// one request per connection. Enough to drive the real downloaders.
class LocalHttpServer {
  public:
    struct Route {
        int status = 200;
        std::string body;
    };

    LocalHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0; // any free port
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        // The system chose the port during bind, so it has to be asked for before url() can name
        // it.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, so the thread finds a listening socket.
        thread_ = std::thread([this] { serve(); });
    }

    ~LocalHttpServer() {
        // Set before the socket is shut down: the shutdown wakes a blocked accept, and the loop
        // must then see the flag and end, or join would wait forever.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    void route(const std::string& path, Route answer) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(answer);
    }
    [[nodiscard]] int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        // Indexing adds a zero for a path not yet requested, which is why this method is not
        // const.
        return hits_[path];
    }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    void serve() {
        while (!stopping_) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // Headers may arrive in several pieces, so reading goes on to the blank line that ends
            // them. A request body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, std::size_t(n));
            }
            // In "GET /v.mp4 HTTP/1.1" the first space is at 3 and the second at 10, so the path
            // is the 6 characters from 4.
            auto start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            Route answer{404, "not found"};
            {
                std::lock_guard lock(mutex_);
                // Counted before the lookup, so requests without a route are included. The answer
                // is copied under the lock and sent after it is released.
                ++hits_[path];
                if (auto it = routes_.find(path); it != routes_.end()) answer = it->second;
            }
            std::string response = "HTTP/1.0 " + std::to_string(answer.status) +
                                   " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + answer.body;
            std::size_t sent = 0;
            while (sent < response.size()) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
                // that hung up early into an error return, where a signal would end the test
                // process.
                auto n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += std::size_t(n);
            }
            ::close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> hits_;
};
