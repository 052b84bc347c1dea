/*
 * Wraps libpq for the store: a URL is parsed into a Target, a Connection opens it and runs
 * statements, and a Result owns the rows that come back. A failure in either kind of statement
 * ends in Connection::fail(), which frees the result, blots out the password and throws
 * StorageFull or Error. Pool lends connections under one mutex and opens new ones outside it. Its
 * transaction() and read() templates rely on rollback() and giveBack() to decide whether a
 * connection can be lent again. A Connection only refers to its Target, so the Target must outlive
 * it.
 */
#include "Server/PgConnection.h"

#include "Server/Store.h"

#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace server::pg {

namespace {

// libpq's messages end with a newline (and sometimes carry several lines).
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// SQLSTATE disk_full, the one code that fail() reports as StorageFull instead of Error.
const char* const fullDisk = "53100";

} // namespace

std::string Target::scrub(std::string message) const {
    // An empty password would match at every position and the loop would never end. Resuming at +
    // 3 steps over the asterisks just written, so a password that is itself "*" is not found in
    // them again.
    if (password.empty()) return message;
    for (std::size_t at = message.find(password); at != std::string::npos;
         at = message.find(password, at + 3))
        message.replace(at, password.size(), "***");
    return message;
}

Target parseTarget(const std::string& url) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (!options) {
        std::string reason = error ? trimmed(error) : "out of memory";
        PQfreemem(error);
        Target partial;
        // The reason may quote the URL; the password must not reach a log.
        auto at = url.find('@');
        auto scheme = url.find("://");
        if (at != std::string::npos && scheme != std::string::npos && scheme < at)
            partial.password = url.substr(scheme + 3, at - scheme - 3);
        throw std::runtime_error("not a usable PostgreSQL address: " + partial.scrub(reason));
    }
    Target target;
    target.url = url;
    std::string user;
    // The options come as an array ended by a null keyword. A host name is preferred over
    // hostaddr, whichever of the two is listed first, because hostaddr fills only an empty host
    // and host overwrites it.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        std::string key = o->keyword;
        std::string value = o->val ? o->val : "";
        if (key == "host" && !value.empty())
            target.host = value;
        else if (key == "hostaddr" && target.host.empty())
            target.host = value;
        else if (key == "port")
            target.port = value;
        else if (key == "dbname")
            target.database = value;
        else if (key == "user")
            user = value;
        else if (key == "password")
            target.password = value;
    }
    PQconninfoFree(options);
    if (target.host.empty()) target.host = "localhost";
    if (target.port.empty()) target.port = "5432";
    if (target.database.empty()) target.database = user;
    return target;
}

std::vector<std::pair<std::string, std::string>>
connectSettings(const Target& target, const std::vector<std::pair<std::string, std::string>>& extra) {
    // The URL is expanded where "dbname" stands, so it comes last: what it says wins.
    std::vector<std::pair<std::string, std::string>> settings = {
        {"connect_timeout", "10"}, {"application_name", "lumo-server"}, {"client_encoding", "UTF8"}};
    // When a keyword is repeated libpq keeps the last value, so an application_name in `extra`
    // replaces "lumo-server" and one in the URL replaces both.
    settings.insert(settings.end(), extra.begin(), extra.end());
    settings.emplace_back("dbname", target.url);
    return settings;
}

Param::Param(double number) {
    if (std::isnan(number)) {
        value = "NaN";
    } else if (std::isinf(number)) {
        value = number > 0 ? "Infinity" : "-Infinity";
    } else {
        // 17 significant digits bring any double back unchanged: 0.1 goes out as
        // 0.10000000000000001. NaN and the infinities are spelled above the way PostgreSQL reads
        // them.
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", number);
        value = buffer;
    }
}

std::string textArray(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Quoting each item keeps commas, braces, empty texts and the word NULL literal; only
        // quotes and backslashes need escaping. The items a,b and c"d become {"a,b","c\"d"}, and
        // no items become {}.
        if (i) out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

Result::Result(pg_result* result) : result_(result) {}
Result::~Result() {
    if (result_) PQclear(result_);
}
// The source is left with null, so the result is cleared once, by the last owner.
Result::Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

int Result::rows() const {
    return PQntuples(result_);
}
int Result::columns() const {
    return PQnfields(result_);
}
bool Result::isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}
std::string Result::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
}
// A NULL arrives as an empty text and reads as 0, so callers that must tell the two apart ask
// isNull() first.
std::int64_t Result::integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}
double Result::real(int row, int column) const {
    return std::strtod(PQgetvalue(result_, row, column), nullptr);
}
bool Result::boolean(int row, int column) const {
    return PQgetvalue(result_, row, column)[0] == 't';
}
std::int64_t Result::affected() const {
    // libpq answers an empty text for commands that touch no rows, which counts as 0.
    const char* count = PQcmdTuples(result_);
    return count && *count ? std::strtoll(count, nullptr, 10) : 0;
}

Connection::Connection(const Target& target, const std::vector<std::pair<std::string, std::string>>& extra)
    : target_(target) {
    const auto settings = connectSettings(target, extra);
    const ConnectParams params(settings);
    conn_ = PQconnectdbParams(params.keywords.data(), params.values.data(), 1);
    if (!conn_)
        throw std::runtime_error("cannot connect to PostgreSQL at " + target.where() + ": out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The reason is copied before PQfinish frees the message. The destructor does not run when
        // a constructor throws, so the handle is closed here.
        std::string reason = target.scrub(trimmed(PQerrorMessage(conn_)));
        PQfinish(conn_);
        conn_ = nullptr;
        throw std::runtime_error("cannot connect to PostgreSQL at " + target.where() + ": " + reason);
    }
    // Notices ("already exists, skipping") are not errors; libpq would print them on stderr.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

bool Connection::ok() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

Result Connection::exec(const char* sql, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.push_back(p.value ? p.value->c_str() : nullptr);
    // The value pointers lead into `params`, which outlives the call; a null pointer binds SQL
    // NULL. No parameter types are given, so the server infers them, and the final 0 asks for text
    // results, which the Result getters parse.
    PGresult* result = PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result, sql);
    return Result(result);
}

void Connection::script(const char* sql) {
    // PQexec takes several statements in one text, which PQexecParams refuses. It stops at the
    // first that fails, and its result stands for the whole script.
    PGresult* result = PQexec(conn_, sql);
    auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result, sql);
    PQclear(result);
}

void Connection::fail(pg_result* result, const char* sql) {
    // State and message belong to the result, so both are copied before PQclear. Without a result
    // the connection's own message is used and the state stays empty.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string sqlstate = state ? state : "";
    std::string message = result ? PQresultErrorMessage(result) : "";
    if (message.empty()) message = PQerrorMessage(conn_);
    if (result) PQclear(result);
    const bool lost = PQstatus(conn_) != CONNECTION_OK;
    // The statement's first words say which one failed without quoting values (there are none in it).
    std::string what = std::string(sql).substr(0, 60);
    for (auto& c : what)
        if (c == '\n') c = ' ';
    message =
        "PostgreSQL at " + target_.where() + ": " + target_.scrub(trimmed(message)) + " (in: " + what + ")";
    if (sqlstate == fullDisk) throw StorageFull(message);
    throw Error(message, sqlstate, lost);
}

Pool::Pool(Target target, std::size_t size) : target_(std::move(target)), size_(size) {}

Pool::~Pool() = default;

std::unique_ptr<Connection> Pool::borrow() {
    {
        std::unique_lock lock(mutex_);
        // open_ counts connections idle, lent and being opened, so a borrower waits only when none
        // is idle and all `size_` places are taken.
        returned_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        ++open_;
    }
    // Connecting can take seconds, so it happens without the lock; the place was reserved by
    // ++open_. A failure gives the place back and wakes a waiter, which may try in its turn.
    try {
        return std::make_unique<Connection>(target_);
    } catch (...) {
        std::lock_guard lock(mutex_);
        --open_;
        returned_.notify_one();
        throw;
    }
}

void Pool::giveBack(std::unique_ptr<Connection> connection) {
    if (!connection) return;
    std::vector<std::unique_ptr<Connection>> closing; // closed outside the lock
    {
        std::lock_guard lock(mutex_);
        // A connection still inside a transaction is not lent again either, as the next BEGIN
        // would not start a fresh one.
        if (connection->ok() && PQtransactionStatus(connection->raw()) == PQTRANS_IDLE) {
            idle_.push_back(std::move(connection));
        } else {
            // The server went or restarted, most likely: the idle ones are gone as well, and are
            // opened again when needed rather than failing their next borrower.
            closing = std::move(idle_);
            idle_.clear();
            closing.push_back(std::move(connection));
            // With 8 open, 3 of them idle, one broken connection closes 4 and leaves open_ at 4.
            // Several places may come free at once, so all waiters are woken.
            open_ -= closing.size();
        }
    }
    returned_.notify_all();
}

bool Pool::retryable(const Error& e) {
    // serialization_failure, deadlock_detected
    return e.sqlstate == "40001" || e.sqlstate == "40P01";
}

void Pool::rollback(Connection& connection) {
    if (!connection.ok()) return;
    // The outcome is not checked: a connection that did not get back to idle is dropped by
    // giveBack().
    PGresult* result = PQexec(connection.raw(), "ROLLBACK");
    if (result) PQclear(result);
}

} // namespace server::pg
