#pragma once

#include "Kit/Foundation/Subscription.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

// Posted by the shell when the application comes back to the foreground.
inline constexpr const char* applicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
// Posted when a player item has played to its end (looping views post it at each turn).
inline constexpr const char* playerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
// Posted when a video view cannot play its source (object: the view; "error" in userInfo, a
// std::string). The view shows its still picture and tries again later by itself.
inline constexpr const char* playerItemFailedToPlayToEndTimeNotification =
    "AVPlayerItemFailedToPlayToEndTimeNotification";
// Posted when the on-screen keyboard is about to show ("height" in userInfo, a double) or hide.
inline constexpr const char* keyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* keyboardWillHideNotification = "UIKeyboardWillHideNotification";

struct Notification {
    std::string name;
    std::any object; // the sender or subject, if any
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
    // An observer that is removed when the returned handle goes.
    [[nodiscard]] Subscription observe(const std::string& name, Observer observer);
    // Observers registered now (tests check that screens leave none behind).
    [[nodiscard]] std::size_t observerCount();
    void post(const Notification& notification);
    void post(const std::string& name, std::any object = {}) {
        post(Notification{name, std::move(object), {}});
    }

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
