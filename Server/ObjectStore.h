#pragma once

#include "Server/Store.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// New bytes for a path, written to a temporary place and published whole by commit(). Dropped
// without commit, it leaves nothing behind.
class ObjectWriter {
  public:
    virtual ~ObjectWriter() = default;
    // Throws StorageFull when the disk is full, std::runtime_error on other write errors.
    virtual void write(const char* data, std::size_t size) = 0;
    [[nodiscard]] virtual std::int64_t written() const = 0;
    // Publishes the bytes with a fresh download token; nullopt when they cannot be stored (reason in
    // `error`). The object stored before stays as it was on any failure.
    virtual std::optional<ObjectRecord> commit(const std::string& contentType,
                                               std::string* error = nullptr) = 0;
};

// Stored files under DIR/objects, with their metadata in the store. Paths are checked like
// document paths (no empty segments, "." or ".."), so an object never lands outside the folder.
// A write reaches the disk (file synced, then metadata committed) before it returns. Files are the
// owner's alone (0600, folders 0700). Thread-safe.
class ObjectStore {
  public:
    ObjectStore(Store& store, std::filesystem::path folder, std::string baseURL);

    // Stores `bytes` at `path` with a fresh download token; nullopt when the path is invalid or the
    // file cannot be written (reason in `error`). Throws StorageFull when the disk is full; the
    // object stored before at `path` then stays as it was. Throws UserGone when the path belongs to
    // an account that was deleted.
    std::optional<ObjectRecord> put(const std::string& path, const std::string& bytes,
                                    const std::string& contentType, std::string* error = nullptr);
    // A writer for `path` (nullptr with the reason in `error` when the path is invalid).
    [[nodiscard]] std::unique_ptr<ObjectWriter> create(const std::string& path, std::string* error = nullptr);
    [[nodiscard]] std::optional<ObjectRecord> metadata(const std::string& path) const;
    // The object's bytes, whole; nullopt when missing. For small objects the server works on itself;
    // downloads go through open().
    [[nodiscard]] std::optional<std::string> read(const std::string& path) const;
    // The stored version of `path`, or nullptr when missing.
    [[nodiscard]] std::unique_ptr<ObjectReader> open(const std::string& path) const;
    bool remove(const std::string& path);
    // Deletes the files of objects whose metadata is already gone, and the folder of `owner`.
    void removeFiles(const std::vector<std::string>& paths, const std::string& owner);
    // Removes temporary files that a killed process left behind; answers how many went.
    std::size_t sweepTemporaryFiles();

    // BASE/v1/storage/{path}?token=TOKEN
    [[nodiscard]] std::string downloadURL(const ObjectRecord& object) const;
    // The object a download URL of this server names, when its token matches.
    [[nodiscard]] std::optional<ObjectRecord> objectForURL(const std::string& url) const;
    // Whether `token` is the object's download token (constant-time comparison).
    [[nodiscard]] static bool tokenMatches(const ObjectRecord& object, const std::string& token);
    // The entity tag of the object's current version (changes with every write, reveals no token).
    [[nodiscard]] static std::string entityTag(const ObjectRecord& object);

    [[nodiscard]] const std::string& baseURL() const { return baseURL_; }
    void setBaseURL(std::string baseURL) { baseURL_ = std::move(baseURL); }
    [[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::string& path) const;
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    // Throws when the objects' folder is not there (for health checks).
    void ping() const;

  private:
    friend class FolderObjectWriter;
    Store& store_;
    std::filesystem::path folder_;
    std::string baseURL_;
    // Derives the download tokens (kept in objects/.download-key, the owner's alone).
    std::string key_;
};

} // namespace server
