/*
 * Keeps typed preferences in one SQLite table, with a number beside each value that says which
 * variant alternative to rebuild on reading. Construction tries the file, then a fresh file once a
 * damaged one has been moved aside, and last an in-memory database. Typed getters go through
 * valueForKey and typed setters through setObject; these two and removeAll hold the instance mutex
 * while they use the database, and turn store errors into a log line and an empty or false answer.
 * A separate mutex guards the shared instance.
 */
#include "Kit/Foundation/UserDefaults.h"

#include "Kit/Foundation/DamagedFile.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"

#include "Kit/Foundation/Sqlite.h"
#include <stdexcept>

namespace kit {

namespace {

// These numbers are stored in the kind column, so changing or reusing one makes existing rows read
// as another type. Bool and Integer share the same storage form: true is kind 1 with value 1, the
// integer 1 is kind 2 with value 1.
enum class Kind : int { Bool = 1, Integer = 2, Real = 3, Text = 4, Data = 5 };

using StoreError = sqlite::Error;
using sqlite::meansDamage;
using sqlite::Statement;

// Built on first use, so it is ready even during static initialisation elsewhere. Callers hold
// standardMutex while they use the reference.
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}
std::mutex standardMutex;

} // namespace

UserDefaults::UserDefaults(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    // An error here is not acted on: without the folder, open() fails and the fallbacks below take
    // over.
    std::filesystem::create_directories(file.parent_path(), ec);
    try {
        // SQLite accepts a zero-byte file as a new database, so without this test an emptied store
        // would pass for a first run. A missing file goes on to open(), which creates it.
        if (std::filesystem::exists(file, ec) && std::filesystem::is_regular_file(file, ec) &&
            std::filesystem::file_size(file, ec) == 0 && !ec)
            throw StoreError(SQLITE_NOTADB, "empty file");
        open();
        return;
    } catch (const StoreError& e) {
        // open() can throw with a connection already in db_; it must be released before the file
        // is moved or db_ is assigned again.
        close();
        // Any other error leaves the file in place, so a later run can try it again.
        if (meansDamage(e.code)) {
            setAside_ = DamagedFile::setAside(file, true);
            if (setAside_) {
                log("Preferences could not be read (" + std::string(e.what()) + "); set aside as " +
                    setAside_->filename().string() + ", starting with empty preferences");
                try {
                    open();
                    return;
                } catch (const StoreError& again) {
                    close();
                    log("Preferences cannot be stored in " + file.string() + " (" + again.what() +
                        "); this run keeps them in memory only");
                }
            } else {
                log("Preferences could not be read (" + std::string(e.what()) + ") nor moved aside; " +
                    "this run keeps them in memory only");
            }
        } else {
            log("Preferences cannot be opened now (" + std::string(e.what()) +
                "); this run keeps them in memory only");
        }
    }
    // Never stop the app over its preferences: an empty in-memory store lets it run.
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("preferences: cannot open even an in-memory store");
    // A new memory database has no tables. This runs outside the try block, so an error thrown
    // here leaves the constructor.
    exec("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
         "value)");
}

// Throws with db_ possibly still set, so the caller must call close() before another attempt.
void UserDefaults::open() {
    if (sqlite3_open_v2(file_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and the error must be read from
        // it before it is closed. A null handle means it could not be allocated.
        int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
        throw StoreError(code, db_ ? sqlite3_errmsg(db_) : "out of memory");
    }
    // Set before the first statement, so that each one waits up to 5 seconds for another
    // connection's lock before failing.
    sqlite3_busy_timeout(db_, 5000);
    // WAL with NORMAL sync: every committed write survives the process being killed.
    exec("PRAGMA journal_mode=WAL");
    // In WAL mode this syncs at checkpoints and not at each commit: a power cut may lose the
    // latest writes but does not corrupt the database.
    exec("PRAGMA synchronous=NORMAL");
    {
        // A truncated or overwritten file may still open; the check reads every page once.
        Statement check(db_, "PRAGMA quick_check");
        // A sound file gives the single row "ok", otherwise the rows describe problems, so the
        // first row decides. No row at all counts as corrupt too.
        std::string verdict = check.step() ? check.text(0) : std::string();
        if (verdict != "ok") throw StoreError(SQLITE_CORRUPT, "integrity check: " + verdict);
    }
    // The value column has no declared type, so SQLite stores each integer, real, text or blob
    // without converting it.
    exec("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
         "value)");
}

// Clearing db_ makes repeated calls harmless. Statements must be finalised first, because
// sqlite3_close refuses while one is left; the inner block in open() sees to that for its check.
void UserDefaults::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

UserDefaults::~UserDefaults() {
    close();
}

void UserDefaults::exec(const char* sql) const {
    sqlite::exec(db_, sql);
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    // If construction throws, the slot stays empty and the next call tries again.
    if (!slot) slot = std::make_unique<UserDefaults>(Paths::dataDirectory() / "preferences.sqlite");
    return *slot;
}

// Destroys the instance, so references obtained from standard() earlier must no longer be used.
void UserDefaults::resetStandard() {
    std::lock_guard lock(standardMutex);
    standardSlot().reset();
}

std::optional<DefaultsValue> UserDefaults::valueForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    try {
        Statement s(db_, "SELECT kind, value FROM preferences WHERE key = ?");
        s.bind(1, key);
        if (!s.step()) return std::nullopt;
        // A kind number outside the enum matches no case and reaches the final return, so the key
        // reads as absent, without a log line.
        switch (static_cast<Kind>(s.integer(0))) {
        case Kind::Bool:
            return DefaultsValue(s.integer(1) != 0);
        case Kind::Integer:
            return DefaultsValue(s.integer(1));
        case Kind::Real:
            return DefaultsValue(s.real(1));
        case Kind::Text:
            return DefaultsValue(s.text(1));
        case Kind::Data: {
            auto blob = s.blob(1);
            return DefaultsValue(Bytes(blob.begin(), blob.end()));
        }
        }
    } catch (const StoreError& e) {
        log("Preferences: could not read \"" + key + "\": " + e.what());
    }
    return std::nullopt;
}

// A stored 5 reads as true; a real, text or bytes read as false, even the text "true".
bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value) return false;
    if (auto b = std::get_if<bool>(&*value)) return *b;
    if (auto i = std::get_if<std::int64_t>(&*value)) return *i != 0; // as the platform store reads numbers
    return false;
}

// A stored true reads as 1. A real is not rounded: 2.5 gives 0.
std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value) return 0;
    if (auto i = std::get_if<std::int64_t>(&*value)) return *i;
    if (auto b = std::get_if<bool>(&*value)) return *b ? 1 : 0;
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value) return std::nullopt;
    if (auto s = std::get_if<std::string>(&*value)) return *s;
    return std::nullopt;
}

std::optional<Bytes> UserDefaults::dataForKey(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value) return std::nullopt;
    if (auto d = std::get_if<Bytes>(&*value)) return *d;
    return std::nullopt;
}

bool UserDefaults::setBool(bool value, const std::string& key) {
    return setObject(DefaultsValue(value), key);
}

bool UserDefaults::setInteger(std::int64_t value, const std::string& key) {
    return setObject(DefaultsValue(value), key);
}

bool UserDefaults::setObject(std::optional<DefaultsValue> value, const std::string& key) {
    std::lock_guard lock(mutex_);
    try {
        if (!value) {
            // Removing a key that is not stored changes no row and still answers true.
            Statement(db_, "DELETE FROM preferences WHERE key = ?").bind(1, key).run();
            return true;
        }
        // Kind and value are replaced in one statement, so a key can change type without a reader
        // seeing the new kind with the old value.
        Statement s(db_, "INSERT INTO preferences (key, kind, value) VALUES (?, ?, ?) "
                         "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
        s.bind(1, key);
        // The branch is chosen at compile time for each alternative. The last one takes whatever
        // is left, now Bytes, so a type added to DefaultsValue needs its own branch and Kind.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) {
                    s.bind(2, static_cast<int>(Kind::Bool)).bind(3, std::int64_t(v ? 1 : 0));
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    s.bind(2, static_cast<int>(Kind::Integer)).bind(3, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    s.bind(2, static_cast<int>(Kind::Real)).bind(3, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    s.bind(2, static_cast<int>(Kind::Text)).bind(3, v);
                } else {
                    s.bind(2, static_cast<int>(Kind::Data)).bind(3, std::span<const std::uint8_t>(v));
                }
            },
            *value);
        // A failed step (a full disk) rolls the statement back: the stored value stays as it was.
        s.run();
        return true;
    } catch (const StoreError& e) {
        log("Preferences: could not save \"" + key + "\": " + e.what());
        return false;
    }
}

bool UserDefaults::removeAll() {
    std::lock_guard lock(mutex_);
    try {
        // One statement, so an error leaves all rows in place.
        exec("DELETE FROM preferences");
        return true;
    } catch (const StoreError& e) {
        log(std::string("Preferences: could not remove every key: ") + e.what());
        return false;
    }
}

} // namespace kit
