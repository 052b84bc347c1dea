#pragma once

#include <string>

namespace cloud {

// The signed-in user. Anonymous users are all this system has.
struct User {
    std::string uid;
    bool isAnonymous = true;

    friend bool operator==(const User&, const User&) = default;
};

} // namespace cloud
