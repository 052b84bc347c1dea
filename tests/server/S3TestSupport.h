#pragma once

#include "Server/S3ObjectBytes.h"

#include <memory>
#include <string>

namespace servertest {

// The Ceph cluster of the `ceph` CTest fixture (tests/engines): its S3 endpoint and user, read from
// LUMO_BINARY_DIR/engines/ceph/env (or the file LUMO_TEST_S3_ENV names). Throws, saying how to start
// one, when there is none.
struct S3Environment {
    std::string endpoint, accessKey, secretKey, region;
};
[[nodiscard]] const S3Environment& s3Environment();

// Options for a bucket of its own ("lumo-test-<random>"), created on first use.
[[nodiscard]] server::S3Options freshS3Options();
// The same as a spec for openObjectBytes() / the server's object storage option, credentials
// included: "s3://lumo-test-<random>?endpoint=...&region=...&access-key=...&secret-key=...".
[[nodiscard]] std::string freshS3Spec();
[[nodiscard]] std::string s3Spec(const server::S3Options& options);

// A fresh bucket for one test, emptied and removed at scope exit.
class TestBucket {
  public:
    TestBucket();
    ~TestBucket();
    TestBucket(const TestBucket&) = delete;
    TestBucket& operator=(const TestBucket&) = delete;
    [[nodiscard]] const server::S3Options& options() const { return options_; }
    [[nodiscard]] std::string spec() const { return s3Spec(options_); }
    // Bytes on the bucket (created when this is called first).
    [[nodiscard]] server::S3ObjectBytes& bytes();

  private:
    server::S3Options options_;
    std::unique_ptr<server::S3ObjectBytes> bytes_;
};

} // namespace servertest
