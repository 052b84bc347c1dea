#pragma once

#include "Server/ObjectBytes.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace server {

// Where and how to reach an S3-compatible storage (AWS S3, Ceph radosgw, MinIO).
struct S3Options {
    std::string bucket;
    // Scheme, host and port, no path: "http://127.0.0.1:7480". Addressing is path-style
    // (ENDPOINT/BUCKET/KEY), which every S3-compatible storage answers.
    std::string endpoint;
    std::string region = "us-east-1";
    std::string accessKey;
    // Never logged nor put in a message.
    std::string secretKey;
    // Objects up to this size go in one PUT; larger ones in a multipart upload of parts this size,
    // buffered one at a time (S3 wants at least 5 MiB for every part but the last).
    std::size_t partSize = 8 * 1024 * 1024;
    // Bytes fetched by one ranged GET of a reader (its buffer): a download asks in chunks smaller.
    std::size_t readAhead = 4 * 1024 * 1024;
    // How long presigned addresses stay valid; 0: downloads are proxied by the server.
    std::chrono::seconds presign{0};
    // Seconds one request may take, all told, and to connect.
    long requestTimeoutSeconds = 300;
    long connectTimeoutSeconds = 10;
};

// "s3://BUCKET?endpoint=http://host:port&region=REGION" with optional keys part-size=BYTES (at
// least 5 MiB), read-ahead=BYTES, presign=SECONDS, access-key=, secret-key=. Credentials missing
// from the spec come from AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY, the region from AWS_REGION
// (then AWS_DEFAULT_REGION, then us-east-1). `settings` gives keys of the same names from elsewhere
// (a configuration file); the spec's own win over them. Throws std::invalid_argument naming what is
// wrong (never the secret).
[[nodiscard]] S3Options parseS3Spec(const std::string& spec,
                                    const std::map<std::string, std::string>& settings = {});

// Object bytes in one bucket, over libcurl with AWS signature v4 (CURLOPT_AWS_SIGV4). Keys:
// "objects/PATH@GENERATION" (each version its own key, so an open reader keeps reading its version
// while a newer one is written), the download key in ".lumo/download-key". Every request carries
// x-amz-content-sha256: UNSIGNED-PAYLOAD (curl signs only host and x-amz-date; Ceph refuses a
// request without it) and a query sorted and percent-encoded as the signature wants it.
class S3ObjectBytes final : public ObjectBytes {
  public:
    // Checks that the bucket can be used, creating it when missing. Throws std::runtime_error naming
    // the endpoint when it cannot be reached or refuses the credentials.
    explicit S3ObjectBytes(S3Options options);
    ~S3ObjectBytes() override;
    S3ObjectBytes(const S3ObjectBytes&) = delete;
    S3ObjectBytes& operator=(const S3ObjectBytes&) = delete;

    [[nodiscard]] std::string describe() const override;
    [[nodiscard]] std::unique_ptr<ObjectBytesWriter>
    create(const std::string& path, const std::string& generation, std::string* error = nullptr) override;
    [[nodiscard]] std::unique_ptr<ObjectReader> open(const std::string& path,
                                                     const std::string& generation) const override;
    void remove(const std::string& path, const std::string& generation) override;
    void removePrefix(const std::string& owner) override;
    std::size_t sweep(const IsCurrentObject& isCurrent, std::chrono::seconds minimumAge) override;
    void ping() const override;
    [[nodiscard]] std::string downloadKey() override;
    // Signature v4 in the query, valid for the options' presign seconds (nullopt when 0).
    [[nodiscard]] std::optional<std::string> presignedURL(const std::string& path,
                                                          const std::string& generation,
                                                          const std::string& contentType,
                                                          bool attachment) const override;

    // The bucket's keys under `prefix` (ListObjectsV2, every page), and the keys of its unfinished
    // multipart uploads under it: for tests and tools.
    [[nodiscard]] std::vector<std::string> keys(const std::string& prefix) const;
    [[nodiscard]] std::vector<std::string> unfinishedUploads(const std::string& prefix) const;
    // The key of one version.
    [[nodiscard]] static std::string keyFor(const std::string& path, const std::string& generation);
    // Removes the bucket with everything in it (for tests).
    void destroyBucket();

    // The connection to the bucket, shared with the readers and writers it opened (source file only).
    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

} // namespace server
