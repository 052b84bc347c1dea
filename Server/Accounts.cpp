#include "Server/Accounts.h"

#include "Server/Crypto.h"
#include "Server/Store.h"

namespace server {

SignIn Accounts::signInAnonymously() {
    SignIn out{crypto::randomAlphanumeric(28), crypto::randomHex(32)};
    store_.addUser(out.uid, crypto::sha256Hex(out.token));
    return out;
}

std::optional<std::string> Accounts::authenticate(const std::string& token) const {
    // Tokens we issue are 64 hex digits; anything else cannot match and is not worth a lookup.
    if (token.size() != 64) return std::nullopt;
    // The lookup is by hash, so a timing difference reveals nothing about the stored token itself.
    std::string hash = crypto::sha256Hex(token);
    auto uid = store_.userForTokenHash(hash);
    return uid;
}

} // namespace server
