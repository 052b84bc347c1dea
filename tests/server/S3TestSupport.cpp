/*
 * Locates the S3 cluster for the tests and hands out buckets on it. The environment file is read
 * once and cached; each call of freshS3Options() joins those credentials with a new random bucket
 * name. s3Spec() writes the same options as one address string, while TestBucket opens a client on
 * them at the first use of bytes() and destroys the bucket at the end.
 */
#include "S3TestSupport.h"

#include "Server/Crypto.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace servertest {

namespace {

// Percent-encodes byte by byte, so ":" becomes %3A and a two-byte UTF-8 letter becomes two
// escapes. The loop variable is unsigned because a negative char would index outside `hex`.
std::string encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

const S3Environment& s3Environment() {
    // Initialised once, even with several threads. If the lambda throws, nothing is cached and the
    // next call tries again.
    static const S3Environment environment = [] {
        const char* named = std::getenv("LUMO_TEST_S3_ENV");
        std::filesystem::path file = named ? std::filesystem::path(named)
                                           : std::filesystem::path(LUMO_BINARY_DIR) / "engines/ceph/env";
        std::ifstream in(file);
        if (!in)
            throw std::runtime_error(
                "no Ceph for the S3 tests: " + file.string() +
                " is missing (run them through ctest, which starts the `ceph` fixture, or "
                "tests/engines/ceph.sh start " +
                file.parent_path().string() + ")");
        std::map<std::string, std::string> values;
        // Splits at the first "=", so a value may contain more of them; lines without one are
        // skipped.
        for (std::string line; std::getline(in, line);)
            if (auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        // operator[] gives an empty string for a missing name, which the next check turns into an
        // error.
        S3Environment out{values["LUMO_TEST_S3_ENDPOINT"], values["LUMO_TEST_S3_ACCESS_KEY"],
                          values["LUMO_TEST_S3_SECRET_KEY"], values["LUMO_TEST_S3_REGION"]};
        if (out.endpoint.empty() || out.accessKey.empty() || out.secretKey.empty())
            throw std::runtime_error(file.string() + " lacks the endpoint or the credentials");
        if (out.region.empty()) out.region = "us-east-1";
        return out;
    }();
    return environment;
}

server::S3Options freshS3Options() {
    const auto& environment = s3Environment();
    server::S3Options options;
    options.bucket = "lumo-test-" + server::crypto::randomHex(8);
    options.endpoint = environment.endpoint;
    options.region = environment.region;
    options.accessKey = environment.accessKey;
    options.secretKey = environment.secretKey;
    return options;
}

std::string s3Spec(const server::S3Options& options) {
    return "s3://" + options.bucket + "?endpoint=" + encode(options.endpoint) +
           "&region=" + encode(options.region) + "&access-key=" + encode(options.accessKey) +
           "&secret-key=" + encode(options.secretKey);
}

std::string freshS3Spec() {
    return s3Spec(freshS3Options());
}

TestBucket::TestBucket() : options_(freshS3Options()) {}

TestBucket::~TestBucket() {
    try {
        // Also runs for a test that never called bytes(), which then opens the client just for
        // this. An exception leaving a destructor would end the program.
        bytes().destroyBucket();
    } catch (const std::exception&) {
        // A leftover bucket goes with the cluster.
    }
}

server::S3ObjectBytes& TestBucket::bytes() {
    if (!bytes_) bytes_ = std::make_unique<server::S3ObjectBytes>(options_);
    return *bytes_;
}

} // namespace servertest
