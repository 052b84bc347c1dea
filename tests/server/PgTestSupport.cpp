#include "PgTestSupport.h"

#include "Server/Crypto.h"
#include "Server/PgConnection.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace servertest {

std::optional<std::string> postgresMaintenanceURL() {
    if (const char* url = std::getenv("LUMO_TEST_POSTGRES"); url && *url) return std::string(url);
    std::ifstream env(std::string(LUMO_BINARY_DIR) + "/engines/postgres/env");
    const std::string key = "LUMO_TEST_POSTGRES=";
    for (std::string line; std::getline(env, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return std::nullopt;
}

bool postgresRequired() {
    const char* required = std::getenv("LUMO_REQUIRE_POSTGRES");
    return required && std::string(required) == "1";
}

namespace {

// The address with another database: the path after the authority.
std::string withDatabase(const std::string& url, const std::string& database) {
    auto authority = url.find("://");
    auto slash = url.find('/', authority == std::string::npos ? 0 : authority + 3);
    auto query = url.find('?');
    std::string rest = query == std::string::npos ? std::string() : url.substr(query);
    return (slash == std::string::npos ? url.substr(0, query) : url.substr(0, slash)) + "/" + database + rest;
}

} // namespace

std::optional<std::string> freshPostgresDatabase() {
    auto maintenance = postgresMaintenanceURL();
    if (!maintenance) return std::nullopt;
    const std::string name = "lumo_test_" + server::crypto::randomHex(8);
    // A name we made (letters and digits): CREATE DATABASE takes no parameters.
    postgresQuery(*maintenance, "CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0");
    return withDatabase(*maintenance, name);
}

std::string withPassword(const std::string& url, const std::string& password) {
    auto authority = url.find("://") + 3;
    auto at = url.find('@', authority);
    auto colon = url.find(':', authority);
    if (at == std::string::npos) throw std::invalid_argument("no user in the address");
    if (colon == std::string::npos || colon > at) colon = at;
    return url.substr(0, colon) + ":" + password + url.substr(at);
}

std::vector<std::vector<std::string>> postgresQuery(const std::string& url, const std::string& sql,
                                                    const std::vector<std::string>& params) {
    server::pg::Target target = server::pg::parseTarget(url);
    server::pg::Connection connection(target);
    std::vector<server::pg::Param> bound(params.begin(), params.end());
    auto result = connection.exec(sql.c_str(), bound);
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < result.rows(); ++row) {
        rows.emplace_back();
        for (int column = 0; column < result.columns(); ++column)
            rows.back().push_back(result.isNull(row, column) ? std::string() : result.text(row, column));
    }
    return rows;
}

} // namespace servertest
