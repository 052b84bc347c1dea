/*
 * Hashes and keyed hashes data, makes random text and compares strings on top of OpenSSL. The
 * digests and the random hex share one encoder, and both random functions draw from one byte
 * source that throws when the generator fails. The functions here keep no state of their own.
 */
#include "Server/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace server::crypto {

namespace {

std::string hex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    // High nibble first, so the byte 0x3a becomes "3a" and the text is twice as long as the data.
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xf];
    }
    return out;
}

std::vector<unsigned char> randomBytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    // A count of 0 skips the generator and gives an empty vector.
    if (count && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("secure random generator failed");
    return bytes;
}

} // namespace

std::string sha256Hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return hex(digest, sizeof digest);
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    // HMAC writes the digest's real size here, 32 for SHA-256, so the unused rest of the buffer is
    // not encoded.
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length))
        throw std::runtime_error("HMAC failed");
    return hex(digest, length);
}

std::string randomHex(std::size_t bytes) {
    auto random = randomBytes(bytes);
    return hex(random.data(), random.size());
}

std::string randomAlphanumeric(std::size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < length) {
        // A round that rejects bytes leaves the text short and the outer loop draws again; surplus
        // bytes are dropped. Byte 65 gives 65 % 62 = 3, which is 'D'.
        for (unsigned char byte : randomBytes(length)) {
            // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
            if (byte < 248 && out.size() < length) out += alphabet[byte % 62];
        }
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Unequal lengths set a bit that the |= below can never clear, so a mere prefix does not count
    // as equal.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace server::crypto
