#include "Server/PostgresStore.h"

#include <stdexcept>

namespace server {

bool isPostgresURL(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openPostgresStore(const std::string&) {
    throw std::runtime_error("this build has no PostgreSQL store");
}

} // namespace server
