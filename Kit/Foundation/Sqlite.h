#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

// The few SQLite steps every store here takes: prepared statements that finalise themselves,
// errors that keep their result code, and telling a damaged file from a passing fault.
namespace kit::sqlite {

// A failed SQLite call with its result code.
struct Error : std::runtime_error {
    Error(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;
};

// Throws for the connection's last failure; a store may pass its own (one that names a full disk
// in its own terms, say).
using Failure = void (*)(sqlite3* db, const std::string& what);

// Throws Error with the connection's result code: "what: SQLite's message" (SQLite's message alone
// when `what` is empty).
[[noreturn]] inline void fail(sqlite3* db, const std::string& what) {
    std::string message = sqlite3_errmsg(db);
    throw Error(sqlite3_errcode(db), what.empty() ? message : what + ": " + message);
}

// The file is not a database that can be used (not one, corrupt, unreadable, read-only), as
// opposed to a busy or full disk that may pass.
inline bool meansDamage(int code) {
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return true;
    default:
        return false;
    }
}

// Runs `sql` (several statements allowed).
inline void exec(sqlite3* db, const char* sql, Failure onFailure = nullptr) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        if (onFailure) onFailure(db, "sqlite");
        throw Error(sqlite3_errcode(db), text);
    }
}

// One prepared statement, finalised on scope exit. Texts and blobs are copied when bound.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql, Failure onFailure = nullptr) : db_(db), fail_(onFailure) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) failed("sqlite prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, double value) {
        sqlite3_bind_double(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, int value) {
        sqlite3_bind_int(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, std::span<const std::uint8_t> blob) {
        sqlite3_bind_blob(stmt_, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        failed("sqlite step");
    }
    void run() {
        while (step()) {
        }
    }
    [[nodiscard]] std::string text(int column) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    [[nodiscard]] std::span<const std::uint8_t> blob(int column) const {
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
        return {p, p ? static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)) : 0};
    }
    [[nodiscard]] std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    [[nodiscard]] double real(int column) const { return sqlite3_column_double(stmt_, column); }
    [[nodiscard]] bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

  private:
    [[noreturn]] void failed(const std::string& what) const {
        if (fail_) fail_(db_, what);
        fail(db_, what);
    }

    sqlite3* db_;
    Failure fail_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace kit::sqlite
