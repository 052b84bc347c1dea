#pragma once

#include "Server/Store.h"

#include <memory>
#include <string>

namespace server {

// Whether `url` names a PostgreSQL database ("postgresql://" or "postgres://").
bool isPostgresURL(const std::string& url);

// The store of several servers: one PostgreSQL 15 database they share. Connects, runs the
// migrations and answers the store; throws naming the host (never the password) when the database
// cannot be reached or refuses the login.
std::unique_ptr<Store> openPostgresStore(const std::string& url);

} // namespace server
