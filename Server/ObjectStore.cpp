#include "Server/ObjectStore.h"

#include "Cloud/Path.h"
#include "Server/Crypto.h"
#include "Server/UrlCoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace server {

namespace {

// Writes the whole file and syncs it, so the rename that follows publishes complete bytes only.
// Answers 0 or the errno of what failed.
int writeFileSynced(const std::filesystem::path& file, const std::string& bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

} // namespace

ObjectStore::ObjectStore(Store& store, std::filesystem::path folder, std::string baseURL)
    : store_(store), folder_(std::move(folder)), baseURL_(std::move(baseURL)) {
    std::filesystem::create_directories(folder_);
}

std::optional<std::filesystem::path> ObjectStore::fileFor(const std::string& path) const {
    auto parsed = cloud::Path::parse(path);
    if (!parsed) return std::nullopt;
    std::filesystem::path file = folder_;
    for (const auto& segment : parsed->segments())
        file /= segment;
    return file;
}

std::optional<ObjectRecord> ObjectStore::put(const std::string& path, const std::string& bytes,
                                             const std::string& contentType, std::string* error) {
    auto parsed = cloud::Path::parse(path, error);
    if (!parsed) return std::nullopt;
    auto file = fileFor(path);
    std::error_code ec;
    std::filesystem::create_directories(file->parent_path(), ec);
    // A name taken by a folder (or a folder taken by a file) cannot be written.
    if (ec || std::filesystem::is_directory(*file)) {
        if (error) *error = "cannot store an object at " + path;
        return std::nullopt;
    }
    std::filesystem::path temporary =
        file->parent_path() / ("." + file->filename().string() + "." + crypto::randomHex(8) + ".tmp");
    if (int failure = writeFileSynced(temporary, bytes)) {
        std::filesystem::remove(temporary, ec);
        if (failure == ENOSPC || failure == EDQUOT) throw StorageFull("no space left for object " + path);
        if (error) *error = "cannot write object " + path;
        return std::nullopt;
    }
    // Metadata first, then the bytes: when either step fails the object stays as it was.
    ObjectRecord record{parsed->string(), contentType, static_cast<std::int64_t>(bytes.size()),
                        crypto::randomHex(32)};
    auto before = store_.object(record.path);
    try {
        store_.putObject(record);
    } catch (...) {
        std::filesystem::remove(temporary, ec);
        throw;
    }
    std::filesystem::rename(temporary, *file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        if (before)
            store_.putObject(*before);
        else
            store_.deleteObject(record.path);
        if (error) *error = "cannot write object " + path;
        return std::nullopt;
    }
    return record;
}

std::optional<ObjectRecord> ObjectStore::metadata(const std::string& path) const {
    return store_.object(path);
}

std::optional<std::string> ObjectStore::read(const std::string& path) const {
    if (!store_.object(path)) return std::nullopt;
    auto file = fileFor(path);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool ObjectStore::remove(const std::string& path) {
    if (!store_.deleteObject(path)) return false;
    if (auto file = fileFor(path)) {
        std::error_code ec;
        std::filesystem::remove(*file, ec);
    }
    return true;
}

void ObjectStore::removeFiles(const std::vector<std::string>& paths, const std::string& owner) {
    std::error_code ec;
    for (const auto& path : paths)
        if (auto file = fileFor(path)) std::filesystem::remove(*file, ec);
    // The owner's folder with whatever is left in it (empty folders, unfinished temporary files).
    if (cloud::Path::isValidSegment(owner)) std::filesystem::remove_all(folder_ / owner, ec);
}

std::string ObjectStore::downloadURL(const ObjectRecord& object) const {
    return baseURL_ + "/v1/storage/" + url::encodePath(object.path) + "?token=" + object.downloadToken;
}

std::optional<ObjectRecord> ObjectStore::objectForURL(const std::string& url) const {
    // Accept any host: the server may be reached under several names; the token is what counts.
    std::string_view rest = url;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    auto target = url::parseTarget(rest);
    if (!target) return std::nullopt;
    const std::string prefix = "/v1/storage/";
    if (target->path.rfind(prefix, 0) != 0) return std::nullopt;
    auto path = url::decodePath(target->path.substr(prefix.size()));
    if (!path) return std::nullopt;
    auto object = store_.object(path->string());
    auto token = target->query.find("token");
    if (!object || token == target->query.end() || !tokenMatches(*object, token->second)) return std::nullopt;
    return object;
}

bool ObjectStore::tokenMatches(const ObjectRecord& object, const std::string& token) {
    return !object.downloadToken.empty() && crypto::constantTimeEquals(object.downloadToken, token);
}

} // namespace server
