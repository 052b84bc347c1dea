#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace server {

// One version of a stored object, open for reading: later writes of the same path do not change
// what it reads, so a download that started goes on with the bytes it began with.
class ObjectReader {
  public:
    virtual ~ObjectReader() = default;
    [[nodiscard]] virtual std::int64_t size() const = 0;
    // Reads up to `length` bytes at `offset`; answers how many (0 at the end). Throws on I/O errors.
    virtual std::size_t read(std::int64_t offset, char* out, std::size_t length) = 0;
};

// New bytes for one (path, generation), in two steps so that the metadata can be committed in
// between: finish() makes them durable without making them the path's bytes yet, publish() makes
// them so. Dropped before publish(), it leaves nothing behind (a temporary file is removed, an
// unfinished multipart upload aborted, finished bytes deleted).
class ObjectBytesWriter {
  public:
    virtual ~ObjectBytesWriter() = default;
    // Throws StorageFull when the disk is full, std::runtime_error on other write errors.
    virtual void write(const char* data, std::size_t size) = 0;
    [[nodiscard]] virtual std::int64_t written() const = 0;
    // Durable (synced, or uploaded whole). Throws StorageFull or std::runtime_error.
    virtual void finish() = 0;
    // The bytes become those of the path; the bytes of `previousGeneration` (the version the
    // metadata named before) go. Throws when they could not be published; a failure to remove the
    // previous version is not one (what is left is an orphan the sweep removes).
    virtual void publish(const std::optional<std::string>& previousGeneration) = 0;
};

// Answers whether (path, generation) is an object the metadata names now; an empty generation
// asks whether any version of the path is.
using IsCurrentObject = std::function<bool(const std::string& path, const std::string& generation)>;

// Where the bytes of stored objects live, keyed by (path, generation); the metadata lives in the
// store. Paths are valid cloud::Path texts (checked by the caller). Thread-safe.
class ObjectBytes {
  public:
    virtual ~ObjectBytes() = default;

    // Where the bytes are, for messages ("folder /d/objects", "S3 storage at http://h:p, bucket b").
    [[nodiscard]] virtual std::string describe() const = 0;

    // A writer for a new version; nullptr with the reason in `error` when the path cannot hold an
    // object (a folder of that name). Throws StorageFull when the disk is full.
    [[nodiscard]] virtual std::unique_ptr<ObjectBytesWriter>
    create(const std::string& path, const std::string& generation, std::string* error = nullptr) = 0;
    // The bytes of that version, nullptr when missing. Throws when the storage cannot be reached.
    [[nodiscard]] virtual std::unique_ptr<ObjectReader> open(const std::string& path,
                                                             const std::string& generation) const = 0;
    // Removes one version (every version when `generation` is empty); missing is not an error.
    virtual void remove(const std::string& path, const std::string& generation) = 0;
    // Removes everything under "owner/" (the data of a deleted account), unfinished uploads too.
    virtual void removePrefix(const std::string& owner) = 0;
    // Removes what no metadata names: temporaries of killed writers, versions left behind. Only what
    // is older than `minimumAge` where several servers share the bytes (a younger one may be a write
    // in flight); a folder belongs to one process, so all of its leftovers go. Answers how many went.
    virtual std::size_t sweep(const IsCurrentObject& isCurrent, std::chrono::seconds minimumAge) = 0;
    // Throws, naming what is unreachable, when the bytes cannot be reached (for health checks).
    virtual void ping() const = 0;
    // The key that derives download tokens, shared by every server on these bytes: created when
    // missing, then read back, so servers starting together use the same one.
    [[nodiscard]] virtual std::string downloadKey() = 0;
    // An address that serves the version directly, without credentials, for a short while, when
    // the storage is set up to give them (S3 with presign=SECONDS); nullopt otherwise. It serves
    // the bytes as `contentType`, and as an attachment when asked.
    [[nodiscard]] virtual std::optional<std::string> presignedURL(const std::string& path,
                                                                  const std::string& generation,
                                                                  const std::string& contentType,
                                                                  bool attachment) const {
        (void)path, (void)generation, (void)contentType, (void)attachment;
        return std::nullopt;
    }
};

// Today's layout: DIR/objects/PATH (the generation is not part of the name: a write replaces the
// file by a rename), temporaries ".NAME.HEX.tmp" beside it, the key in DIR/objects/.download-key.
// Files 0600, folders 0700; writes synced before they are published.
class FolderObjectBytes final : public ObjectBytes {
  public:
    explicit FolderObjectBytes(std::filesystem::path folder);
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    // The file of `path` (nullopt when the path is invalid).
    [[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::string& path) const;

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

  private:
    std::filesystem::path folder_;
};

// Opens the bytes a spec names: empty → FolderObjectBytes on dataFolder/"objects"; a folder's path
// → FolderObjectBytes on that folder; "s3://BUCKET?endpoint=http://host:port&region=us-east-1"
// → S3 (see S3ObjectBytes.h for every key; `settings` gives keys the spec lacks, e.g. credentials
// from a configuration file). Throws std::invalid_argument for a bad spec, and std::runtime_error
// when the storage cannot be used (unreachable, credentials refused).
[[nodiscard]] std::unique_ptr<ObjectBytes>
openObjectBytes(const std::string& spec, const std::filesystem::path& dataFolder,
                const std::map<std::string, std::string>& settings = {});

} // namespace server
