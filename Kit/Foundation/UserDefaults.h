#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace kit {

using Bytes = std::vector<std::uint8_t>;

// A stored preference value. Each kind keeps its type: an integer 0 and a false are different values.
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, Bytes>;

// The per-application key-value preferences, one typed row per key in a SQLite file.
// A write returns once it is committed, so a process killed right after keeps it.
// Safe to use from any thread.
//
// A store that cannot be opened or fails its integrity check never stops the app: it is moved aside
// under a dated name (nothing is deleted), one log line says so, and the app starts with empty
// preferences. A write that fails (a full disk) leaves the stored value as it was, is logged and
// answers false; reads that fail answer the defaults.
class UserDefaults {
  public:
    explicit UserDefaults(const std::filesystem::path& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The standard store: "preferences.sqlite" in the device data folder.
    static UserDefaults& standard();
    // Drops the standard store so the next standard() opens the current data folder again (tests).
    static void resetStandard();

    [[nodiscard]] bool boolForKey(const std::string& key) const;            // absent or other type: false
    [[nodiscard]] std::int64_t integerForKey(const std::string& key) const; // absent or other type: 0
    [[nodiscard]] std::optional<std::string> stringForKey(const std::string& key) const;
    [[nodiscard]] std::optional<Bytes> dataForKey(const std::string& key) const;
    // Tells an absent key from a stored 0.
    [[nodiscard]] std::optional<DefaultsValue> valueForKey(const std::string& key) const;

    // False when the value could not be stored (the earlier value stays).
    bool setBool(bool value, const std::string& key);
    bool setInteger(std::int64_t value, const std::string& key);
    // Text or bytes; no value removes the key.
    bool setObject(std::optional<DefaultsValue> value, const std::string& key);
    bool removeObjectForKey(const std::string& key) { return setObject(std::nullopt, key); }
    // Removes every key (the user asked for their data to be deleted).
    bool removeAll();

    // Where the store lives; where a damaged one was moved (none when it opened cleanly).
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& setAsideFile() const { return setAside_; }

  private:
    void exec(const char* sql) const;
    // Opens and checks the file; throws what went wrong.
    void open();
    void close();

    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    std::optional<std::filesystem::path> setAside_;
};

} // namespace kit
