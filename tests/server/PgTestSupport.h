#pragma once

#include <optional>
#include <string>
#include <vector>

namespace servertest {

// The test engine's maintenance address: the LUMO_TEST_POSTGRES environment variable, else the
// env file tests/engines/postgres.sh wrote under the build folder; nullopt when neither is there.
std::optional<std::string> postgresMaintenanceURL();

// A new, empty database with a random name on the test engine, as a postgresql:// address;
// nullopt when no engine runs.
std::optional<std::string> freshPostgresDatabase();

// True when the tests run under CTest with the "postgres" fixture (which sets
// LUMO_REQUIRE_POSTGRES=1): a missing engine is then a failure, not a reason to skip.
bool postgresRequired();

// `url` with another password (for testing a refused login).
std::string withPassword(const std::string& url, const std::string& password);

// One statement with bound parameters on the database at `url`; the rows, their columns as text.
std::vector<std::vector<std::string>> postgresQuery(const std::string& url, const std::string& sql,
                                                    const std::vector<std::string>& params = {});

} // namespace servertest

// In a test: `url` names a fresh database, or the test is skipped (failed under CTest) with the reason.
#define LUMO_FRESH_POSTGRES_OR_SKIP(url)                                                                     \
    std::string url;                                                                                         \
    if (auto fresh_ = servertest::freshPostgresDatabase()) {                                                 \
        url = *fresh_;                                                                                       \
    } else if (servertest::postgresRequired()) {                                                             \
        FAIL() << "no PostgreSQL test engine: tests/engines/postgres.sh start did not run or failed";        \
    } else {                                                                                                 \
        GTEST_SKIP() << "no PostgreSQL test engine (run tests/engines/postgres.sh start "                    \
                        "BUILD/engines/postgres, or set LUMO_TEST_POSTGRES)";                                \
    }
