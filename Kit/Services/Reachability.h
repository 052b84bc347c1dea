#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {

// Reachability flags as the system reports them for an address.
namespace ReachabilityFlag {
constexpr std::uint32_t transientConnection = 1;
constexpr std::uint32_t reachable = 2;
constexpr std::uint32_t connectionRequired = 4;
} // namespace ReachabilityFlag

// Reads the flags for the all-zero IPv4 address (the default route); none when that fails.
class ReachabilityFlagsSource {
  public:
    virtual ~ReachabilityFlagsSource() = default;
    [[nodiscard]] virtual std::optional<std::uint32_t> flagsForZeroAddress() const = 0;
};

enum class Connection { unavailable, wifi, cellular };

// Watches the default route and posts `reachabilityChangedNotification` (object: the monitor's
// shared_ptr) on the main queue whenever the connection changes.
class ReachabilityMonitor : public std::enable_shared_from_this<ReachabilityMonitor> {
  public:
    static constexpr const char* reachabilityChangedNotification = "reachabilityChanged";
    virtual ~ReachabilityMonitor() = default;
    // What the monitor reports now; cellular only counts while allowed.
    [[nodiscard]] virtual Connection connection() const = 0;
    [[nodiscard]] virtual bool allowsCellularConnection() const { return true; }
    // False when watching cannot start.
    virtual bool startNotifier() = 0;
    virtual void stopNotifier() = 0;
};

} // namespace kit
