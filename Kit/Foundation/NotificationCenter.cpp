/*
 * Delivers notifications by name, in order of registration, on the posting thread. The mutex
 * guards only the list and is released before an observer runs, so observers may post, add or
 * remove without deadlock.
 */
#include "Kit/Foundation/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer) {
    std::lock_guard lock(mutex_);
    // Tokens count upwards and are not reused, so removing one twice does nothing.
    Token token = next_++;
    entries_.push_back({token, name, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
}

Subscription NotificationCenter::observe(const std::string& name, Observer observer) {
    auto token = addObserver(name, std::move(observer));
    // The handle holds a plain pointer to this center, which must outlive it.
    return Subscription([this, token] { removeObserver(token); });
}

std::size_t NotificationCenter::observerCount() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void NotificationCenter::post(const Notification& notification) {
    // Copy first: an observer may add or remove observers while it runs.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(mutex_);
        // Sharing the observer keeps it alive even if it removes itself while running. One added
        // during the post is not in this list and misses the current notification.
        for (const auto& entry : entries_)
            if (entry.name == notification.name) targets.emplace_back(entry.token, entry.observer);
    }
    for (auto& [token, observer] : targets) {
        bool stillRegistered;
        {
            std::lock_guard lock(mutex_);
            // If one observer removes another that is still waiting in targets, this check keeps
            // the removed one from being called.
            stillRegistered =
                std::any_of(entries_.begin(), entries_.end(),
                            [token = token](const Entry& entry) { return entry.token == token; });
        }
        if (stillRegistered) (*observer)(notification);
    }
}

} // namespace kit
