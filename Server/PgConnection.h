#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// libpq's handles, without its header here.
struct pg_conn;
struct pg_result;

namespace server::pg {

// A failed statement or connection. `sqlstate` is PostgreSQL's error code (empty when the
// connection itself failed); `connectionLost` tells that the connection is gone, so nothing of an
// open transaction was committed.
struct Error : std::runtime_error {
    Error(const std::string& message, std::string sqlstate, bool connectionLost)
        : std::runtime_error(message), sqlstate(std::move(sqlstate)), connectionLost(connectionLost) {}
    std::string sqlstate;
    bool connectionLost;
};

// Where a URL points, for messages: never the password.
struct Target {
    std::string url;
    std::string host;     // "127.0.0.1", or the socket folder
    std::string port;     // "5432" when the URL names none
    std::string database; // the user's name when the URL names none (as libpq does)
    std::string password; // only to keep it out of messages
    [[nodiscard]] std::string where() const { return host + ":" + port + "/" + database; }
    // `message` with the password (if any) blotted out.
    [[nodiscard]] std::string scrub(std::string message) const;
};

// The keywords and values for libpq's PQconnect*Params (with expand_dbname 1): our defaults, then
// `extra`, then the URL's own settings, which win.
std::vector<std::pair<std::string, std::string>>
connectSettings(const Target& target, const std::vector<std::pair<std::string, std::string>>& extra = {});

// Settings laid out as the keyword and value arrays PQconnect*Params take (each ended by a null);
// valid while the settings live.
struct ConnectParams {
    explicit ConnectParams(const std::vector<std::pair<std::string, std::string>>& settings) {
        for (const auto& [key, value] : settings) {
            keywords.push_back(key.c_str());
            values.push_back(value.c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
    }
    std::vector<const char*> keywords, values;
};

// Parses a postgresql:// URL; throws std::runtime_error (without the URL) when it is malformed.
Target parseTarget(const std::string& url);

// One bound parameter, in PostgreSQL's text form; values are never pasted into SQL.
struct Param {
    Param(std::string text) : value(std::move(text)) {}
    Param(const char* text) : value(std::string(text)) {}
    Param(std::int64_t number) : value(std::to_string(number)) {}
    Param(int number) : value(std::to_string(number)) {}
    Param(double number);
    Param(bool flag) : value(flag ? "true" : "false") {}
    Param(std::nullopt_t) {}
    std::optional<std::string> value;
};

// A text[] literal of `items` (for `= ANY($n::text[])`).
std::string textArray(const std::vector<std::string>& items);

// The rows of one statement.
class Result {
  public:
    explicit Result(pg_result* result);
    ~Result();
    Result(Result&& other) noexcept;
    Result& operator=(Result&&) = delete;
    Result(const Result&) = delete;

    [[nodiscard]] int rows() const;
    [[nodiscard]] int columns() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    [[nodiscard]] std::string text(int row, int column) const;
    [[nodiscard]] std::int64_t integer(int row, int column) const;
    [[nodiscard]] double real(int row, int column) const;
    [[nodiscard]] bool boolean(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    [[nodiscard]] std::int64_t affected() const;

  private:
    pg_result* result_;
};

// One connection, used by one thread at a time.
class Connection {
  public:
    // Connects (blocking); throws std::runtime_error naming the target and PostgreSQL's reason.
    // `extra` are more connection keywords (before the URL's own, which win).
    Connection(const Target& target, const std::vector<std::pair<std::string, std::string>>& extra = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // One statement with bound parameters. A full disk throws StorageFull; other failures Error.
    Result exec(const char* sql, const std::vector<Param>& params = {});
    // Statements without parameters (migrations).
    void script(const char* sql);
    [[nodiscard]] bool ok() const;
    [[nodiscard]] pg_conn* raw() const { return conn_; }

  private:
    [[noreturn]] void fail(pg_result* result, const char* sql);
    const Target& target_;
    pg_conn* conn_ = nullptr;
};

// A few connections shared by the threads of a server: each is lent to one thread at a time, and
// one that broke is dropped (the next borrower gets a new one).
class Pool {
  public:
    Pool(Target target, std::size_t size);
    ~Pool();

    [[nodiscard]] const Target& target() const { return target_; }

    // Runs `work` in one transaction and commits it. A serialization failure or deadlock runs it
    // again (so `work` must have no other effects); a connection found broken before the
    // transaction started is replaced.
    template <typename Work> auto transaction(Work work) -> decltype(work(std::declval<Connection&>()));
    // Runs a read outside a transaction; once more on a new connection when the lent one was broken.
    template <typename Work> auto read(Work work) -> decltype(work(std::declval<Connection&>()));

  private:
    struct Lease {
        Pool* pool;
        std::unique_ptr<Connection> connection;
        ~Lease() { pool->giveBack(std::move(connection)); }
    };
    std::unique_ptr<Connection> borrow();
    void giveBack(std::unique_ptr<Connection> connection);
    static bool retryable(const Error& e);
    static void rollback(Connection& connection);

    Target target_;
    std::size_t size_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
};

template <typename Work> auto Pool::transaction(Work work) -> decltype(work(std::declval<Connection&>())) {
    for (int attempt = 0;; ++attempt) {
        Lease lease{this, borrow()};
        Connection& c = *lease.connection;
        try {
            c.exec("BEGIN");
        } catch (const Error& e) {
            if (e.connectionLost && attempt < 3) continue;
            throw;
        }
        try {
            if constexpr (std::is_void_v<decltype(work(c))>) {
                work(c);
                c.exec("COMMIT");
                return;
            } else {
                auto out = work(c);
                c.exec("COMMIT");
                return out;
            }
        } catch (const Error& e) {
            rollback(c);
            if (retryable(e) && attempt < 50) continue;
            throw;
        } catch (...) {
            rollback(c);
            throw;
        }
    }
}

template <typename Work> auto Pool::read(Work work) -> decltype(work(std::declval<Connection&>())) {
    for (int attempt = 0;; ++attempt) {
        Lease lease{this, borrow()};
        try {
            return work(*lease.connection);
        } catch (const Error& e) {
            if (e.connectionLost && attempt < 2) continue;
            throw;
        }
    }
}

} // namespace server::pg
