#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

struct Notification {
    std::string name;
    std::any object;                             // the sender or subject, if any
    std::map<std::string, std::any> userInfo;
};

// Posts named notifications to observers synchronously, on the posting thread.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    Token addObserver(const std::string& name, Observer observer);
    void removeObserver(Token token);
    void post(const Notification& notification);
    void post(const std::string& name, std::any object = {}) { post(Notification{name, std::move(object), {}}); }

private:
    struct Entry {
        Token token;
        std::string name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

} // namespace kit
