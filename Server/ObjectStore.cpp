#include "Server/ObjectStore.h"

#include "Cloud/Path.h"
#include "Server/Crypto.h"
#include "Server/FileModes.h"
#include "Server/UrlCoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace server {

namespace {

constexpr const char* temporarySuffix = ".tmp";

// Writes all of `size` bytes; 0 or the errno of what failed.
int writeAll(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

class FileObjectReader final : public ObjectReader {
  public:
    FileObjectReader(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    ~FileObjectReader() override { ::close(fd_); }
    std::int64_t size() const override { return size_; }
    std::size_t read(std::int64_t offset, char* out, std::size_t length) override {
        if (offset >= size_) return 0;
        length = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - offset));
        for (;;) {
            ssize_t n = ::pread(fd_, out, length, offset);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "read object");
        }
    }

  private:
    int fd_;
    std::int64_t size_;
};

// The token of an object written by this server: derived from a key kept outside the store, so the
// store holds only its hash and a copy of the store does not open any download.
std::string derivedToken(const std::string& key, const ObjectRecord& object) {
    return crypto::hmacSha256Hex(key, object.path + "\n" + object.generation);
}

std::string loadKey(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[128];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (n >= 32) return std::string(buffer, static_cast<std::size_t>(n));
    }
    std::string key = crypto::randomHex(32);
    auto temporary = file.string() + "." + crypto::randomHex(4) + temporarySuffix;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + temporary);
    int failure = writeAll(fd, key.data(), key.size());
    if (!failure && ::fsync(fd) != 0) failure = errno;
    ::close(fd);
    if (failure || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::system_error(failure ? failure : errno, std::generic_category(),
                                "cannot write " + file.string());
    }
    return key;
}

} // namespace

class FolderObjectWriter final : public ObjectWriter {
  public:
    FolderObjectWriter(ObjectStore& owner, cloud::Path path, std::filesystem::path file,
                       std::filesystem::path temporary, int fd)
        : owner_(owner), path_(std::move(path)), file_(std::move(file)), temporary_(std::move(temporary)),
          fd_(fd) {}
    ~FolderObjectWriter() override { discard(); }

    void write(const char* data, std::size_t size) override {
        if (fd_ < 0) throw std::runtime_error("the object is already committed");
        if (int failure = writeAll(fd_, data, size)) {
            discard();
            if (failure == ENOSPC || failure == EDQUOT)
                throw StorageFull("no space left for object " + path_.string());
            throw std::system_error(failure, std::generic_category(), "write object");
        }
        written_ += static_cast<std::int64_t>(size);
    }

    std::int64_t written() const override { return written_; }

    std::optional<ObjectRecord> commit(const std::string& contentType, std::string* error) override {
        auto fail = [&](const std::string& message) -> std::optional<ObjectRecord> {
            discard();
            if (error) *error = message;
            return std::nullopt;
        };
        if (fd_ < 0) return fail("cannot write object " + path_.string());
        // Synced before the rename, so the rename publishes complete bytes only.
        int failure = ::fsync(fd_) == 0 ? 0 : errno;
        if (::close(fd_) != 0 && failure == 0) failure = errno;
        fd_ = -1;
        if (failure) {
            discard();
            if (failure == ENOSPC || failure == EDQUOT)
                throw StorageFull("no space left for object " + path_.string());
            return fail("cannot write object " + path_.string());
        }
        ObjectRecord record{path_.string(), contentType, written_, "", "", crypto::randomHex(16)};
        record.downloadToken = derivedToken(owner_.key_, record);
        record.tokenHash = crypto::sha256Hex(record.downloadToken);
        // Metadata first, then the bytes: when either step fails the object stays as it was.
        auto before = owner_.store_.object(record.path);
        try {
            owner_.store_.putObject(record);
        } catch (...) {
            discard();
            throw;
        }
        std::error_code ec;
        std::filesystem::rename(temporary_, file_, ec);
        if (ec) {
            if (before)
                owner_.store_.putObject(*before);
            else
                owner_.store_.deleteObject(record.path);
            return fail("cannot write object " + path_.string());
        }
        temporary_.clear();
        return record;
    }

  private:
    void discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
    }

    ObjectStore& owner_;
    cloud::Path path_;
    std::filesystem::path file_, temporary_;
    int fd_;
    std::int64_t written_ = 0;
};

ObjectStore::ObjectStore(Store& store, std::filesystem::path folder, std::string baseURL)
    : store_(store), folder_(std::move(folder)), baseURL_(std::move(baseURL)) {
    files::createPrivateFolders(folder_);
    key_ = loadKey(folder_ / ".download-key");
}

std::optional<std::filesystem::path> ObjectStore::fileFor(const std::string& path) const {
    auto parsed = cloud::Path::parse(path);
    if (!parsed) return std::nullopt;
    std::filesystem::path file = folder_;
    for (const auto& segment : parsed->segments())
        file /= segment;
    return file;
}

std::unique_ptr<ObjectWriter> ObjectStore::create(const std::string& path, std::string* error) {
    auto parsed = cloud::Path::parse(path, error);
    if (!parsed) return nullptr;
    auto file = fileFor(path);
    std::error_code ec;
    // A name taken by a folder (or a folder taken by a file) cannot be written.
    if (!files::createPrivateFolders(file->parent_path()) || std::filesystem::is_directory(*file, ec)) {
        if (error) *error = "cannot store an object at " + path;
        return nullptr;
    }
    std::filesystem::path temporary = file->parent_path() / ("." + file->filename().string() + "." +
                                                             crypto::randomHex(8) + temporarySuffix);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        int failure = errno;
        if (failure == ENOSPC || failure == EDQUOT) throw StorageFull("no space left for object " + path);
        if (error) *error = "cannot write object " + path;
        return nullptr;
    }
    return std::make_unique<FolderObjectWriter>(*this, *parsed, *file, temporary, fd);
}

std::optional<ObjectRecord> ObjectStore::put(const std::string& path, const std::string& bytes,
                                             const std::string& contentType, std::string* error) {
    auto writer = create(path, error);
    if (!writer) return std::nullopt;
    writer->write(bytes.data(), bytes.size());
    return writer->commit(contentType, error);
}

std::optional<ObjectRecord> ObjectStore::metadata(const std::string& path) const {
    auto record = store_.object(path);
    if (record && record->downloadToken.empty()) record->downloadToken = derivedToken(key_, *record);
    return record;
}

std::unique_ptr<ObjectReader> ObjectStore::open(const std::string& path) const {
    if (!store_.object(path)) return nullptr;
    auto file = fileFor(path);
    if (!file) return nullptr;
    int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileObjectReader>(fd, static_cast<std::int64_t>(info.st_size));
}

std::optional<std::string> ObjectStore::read(const std::string& path) const {
    auto reader = open(path);
    if (!reader) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(reader->size()), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n =
            reader->read(static_cast<std::int64_t>(done), bytes.data() + done, bytes.size() - done);
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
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

std::size_t ObjectStore::sweepTemporaryFiles() {
    std::size_t removed = 0;
    std::error_code ec;
    std::vector<std::filesystem::path> orphans;
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto name = it->path().filename().string();
        // Only the names create() gives its temporaries (".NAME.HEX.tmp"): stored objects may end
        // in .tmp too.
        if (name.size() > 5 && name.front() == '.' && name.ends_with(temporarySuffix) &&
            it->is_regular_file(ec))
            orphans.push_back(it->path());
    }
    for (const auto& file : orphans) {
        auto relative = std::filesystem::relative(file, folder_, ec).string();
        // A temporary is never an object of its own: an object at that exact path keeps its file.
        if (store_.object(relative)) continue;
        if (std::filesystem::remove(file, ec)) ++removed;
    }
    return removed;
}

void ObjectStore::ping() const {
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), folder_.string());
    if (!S_ISDIR(info.st_mode)) throw std::runtime_error(folder_.string() + " is not a folder");
}

std::string ObjectStore::downloadURL(const ObjectRecord& object) const {
    std::string token = object.downloadToken.empty() ? derivedToken(key_, object) : object.downloadToken;
    return baseURL_ + "/v1/storage/" + url::encodePath(object.path) + "?token=" + token;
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
    auto object = metadata(path->string());
    auto token = target->query.find("token");
    if (!object || token == target->query.end() || !tokenMatches(*object, token->second)) return std::nullopt;
    return object;
}

bool ObjectStore::tokenMatches(const ObjectRecord& object, const std::string& token) {
    return !object.tokenHash.empty() && !token.empty() &&
           crypto::constantTimeEquals(object.tokenHash, crypto::sha256Hex(token));
}

std::string ObjectStore::entityTag(const ObjectRecord& object) {
    return "\"" + object.generation + "\"";
}

} // namespace server
