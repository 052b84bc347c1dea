#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace kit {

// Something that goes on until it is cancelled: an observer, a timer, a delayed call, a listener.
// The handle cancels it when it goes, so a screen that keeps its handles as members ends them
// when it ends.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }
    [[nodiscard]] bool isActive() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

// Several subscriptions that end together (when the bag is cleared or goes).
class SubscriptionBag {
  public:
    void add(Subscription subscription) { items_.push_back(std::move(subscription)); }
    SubscriptionBag& operator+=(Subscription subscription) {
        add(std::move(subscription));
        return *this;
    }
    void clear() { items_.clear(); }
    [[nodiscard]] std::size_t size() const { return items_.size(); }

  private:
    std::vector<Subscription> items_;
};

} // namespace kit
