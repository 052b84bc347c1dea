#pragma once

#include "Server/ObjectBytes.h"
#include "Server/Store.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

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

// Stored objects: their metadata in the store, their bytes in an ObjectBytes (a folder, DIR/objects
// by default, or an S3 bucket). Paths are checked like document paths (no empty segments, "." or
// ".."), so an object never lands outside its place. A write is durable before it returns: the
// bytes are finished (synced, or uploaded whole) under a new generation, the metadata naming that
// generation is committed, then the bytes become the path's and the previous generation goes; on
// any failure the object stored before stays served whole. Thread-safe.
class ObjectStore {
  public:
    // How old a leftover in shared bytes (S3) must be before a sweep removes it: a younger one may
    // be the write of another server in flight.
    static constexpr std::chrono::seconds orphanAge{3600};

    // The bytes in `folder` (files 0600, folders 0700, as before).
    ObjectStore(Store& store, std::filesystem::path folder, std::string baseURL);
    ObjectStore(Store& store, std::unique_ptr<ObjectBytes> bytes, std::string baseURL);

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
    // Deletes the bytes of objects whose metadata is already gone, and everything under `owner`.
    void removeFiles(const std::vector<std::string>& paths, const std::string& owner);
    // Removes what killed writers left behind (temporary files, unfinished uploads, versions no
    // metadata names; in shared bytes only those older than `minimumAge`); answers how many went.
    std::size_t sweepTemporaryFiles(std::chrono::seconds minimumAge = orphanAge);

    // BASE/v1/storage/{path}?token=TOKEN
    [[nodiscard]] std::string downloadURL(const ObjectRecord& object) const;
    // Where the client may fetch the object itself for a short while (S3 with presign=SECONDS), served
    // with the type this server would serve it with; nullopt when downloads go through the server.
    [[nodiscard]] std::optional<std::string> presignedURL(const ObjectRecord& object) const;
    // The object a download URL of this server names, when its token matches.
    [[nodiscard]] std::optional<ObjectRecord> objectForURL(const std::string& url) const;
    // Whether `token` is the object's download token (constant-time comparison).
    [[nodiscard]] static bool tokenMatches(const ObjectRecord& object, const std::string& token);
    // The entity tag of the object's current version (changes with every write, reveals no token).
    [[nodiscard]] static std::string entityTag(const ObjectRecord& object);

    [[nodiscard]] const std::string& baseURL() const { return baseURL_; }
    void setBaseURL(std::string baseURL) { baseURL_ = std::move(baseURL); }
    // The file of `path` when the bytes are in a folder (nullopt otherwise, or for an invalid path).
    [[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::string& path) const;
    // The objects' folder; empty when the bytes are not in a folder.
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] ObjectBytes& bytes() { return *bytes_; }
    // Throws when the bytes cannot be reached (for health checks).
    void ping() const;

  private:
    friend class StoredObjectWriter;
    Store& store_;
    std::unique_ptr<ObjectBytes> bytes_;
    std::filesystem::path folder_;
    std::string baseURL_;
    // Derives the download tokens (kept with the bytes: objects/.download-key, the owner's alone, or
    // .lumo/download-key in the bucket).
    std::string key_;
};

} // namespace server
