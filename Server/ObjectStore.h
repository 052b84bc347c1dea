#pragma once

#include "Server/Store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Stored files under DIR/objects, with their metadata in the store. Paths are checked like
// document paths (no empty segments, "." or ".."), so an object never lands outside the folder.
// A write reaches the disk (file synced, then metadata committed) before it returns. Thread-safe.
class ObjectStore {
  public:
    ObjectStore(Store& store, std::filesystem::path folder, std::string baseURL);

    // Stores `bytes` at `path` with a fresh download token; nullopt when the path is invalid or the
    // file cannot be written (reason in `error`). Throws StorageFull when the disk is full; the
    // object stored before at `path` then stays as it was.
    std::optional<ObjectRecord> put(const std::string& path, const std::string& bytes,
                                    const std::string& contentType, std::string* error = nullptr);
    [[nodiscard]] std::optional<ObjectRecord> metadata(const std::string& path) const;
    // The object's bytes; nullopt when missing.
    [[nodiscard]] std::optional<std::string> read(const std::string& path) const;
    bool remove(const std::string& path);
    // Deletes the files of objects whose metadata is already gone, and the folder of `owner`.
    void removeFiles(const std::vector<std::string>& paths, const std::string& owner);

    // BASE/v1/storage/{path}?token=TOKEN
    [[nodiscard]] std::string downloadURL(const ObjectRecord& object) const;
    // The object a download URL of this server names, when its token matches.
    [[nodiscard]] std::optional<ObjectRecord> objectForURL(const std::string& url) const;
    // Whether `token` is the object's download token (constant-time comparison).
    [[nodiscard]] static bool tokenMatches(const ObjectRecord& object, const std::string& token);

    [[nodiscard]] const std::string& baseURL() const { return baseURL_; }
    void setBaseURL(std::string baseURL) { baseURL_ = std::move(baseURL); }
    [[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::string& path) const;

  private:
    Store& store_;
    std::filesystem::path folder_;
    std::string baseURL_;
};

} // namespace server
