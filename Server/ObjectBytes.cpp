/*
 * Keeps object bytes as plain files under one folder, and chooses between such a folder and S3
 * storage from a spec. A new version is written to a temporary file beside its target, synced by
 * finish() and renamed over the target by publish(). Since a path has just one file, the
 * generation arguments are ignored here, and what a reader gets is decided by the file it opened.
 * Sweeping finds leftover temporaries by their names, so the naming in create() and the test in
 * sweep() have to change together.
 */
#include "Server/ObjectBytes.h"

#include "Cloud/Path.h"
#include "Server/Crypto.h"
#include "Server/FileModes.h"
#include "Server/S3ObjectBytes.h"
#include "Server/Store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace server {

namespace {

// Shared by create(), loadKey() and sweep(): a temporary without this ending would not be
// recognized as a leftover.
constexpr const char* temporarySuffix = ".tmp";

// Writes all of `size` bytes; 0 or the errno of what failed.
int writeAll(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    // A write may take fewer bytes than offered, so the loop goes on behind them: if 60 of 100 are
    // taken, the next call offers 40 from data + 60. An interrupted call is repeated and loses
    // nothing.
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

// A used-up quota counts as a full disk, so both reach the caller as StorageFull and stay distinct
// from other I/O errors.
bool isFull(int failure) {
    return failure == ENOSPC || failure == EDQUOT;
}

// Owns the descriptor and closes it when destroyed. The open descriptor keeps referring to the
// same file after a rename puts another one at the path.
class FileObjectReader final : public ObjectReader {
  public:
    FileObjectReader(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    ~FileObjectReader() override { ::close(fd_); }
    std::int64_t size() const override { return size_; }
    std::size_t read(std::int64_t offset, char* out, std::size_t length) override {
        if (offset >= size_) return 0;
        // Cut to what is left of the size taken at opening: with size 10 and offset 8, a request
        // for 100 bytes becomes 2. pread leaves the descriptor's position alone, so reads do not
        // depend on each other's order.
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

// The members tell the stage: fd_ open means writing; fd_ at -1 with temporary_ set means finished
// but unpublished; both cleared means published or discarded. The calls must come in the order
// write(), finish(), publish().
class FolderObjectWriter final : public ObjectBytesWriter {
  public:
    FolderObjectWriter(std::string path, std::filesystem::path file, std::filesystem::path temporary, int fd)
        : path_(std::move(path)), file_(std::move(file)), temporary_(std::move(temporary)), fd_(fd) {}
    ~FolderObjectWriter() override { discard(); }

    void write(const char* data, std::size_t size) override {
        if (fd_ < 0) throw std::runtime_error("the object is already finished");
        if (int failure = writeAll(fd_, data, size)) {
            // After a partial write the file is of no use, so it goes at once; fd_ is then -1 and
            // later calls to write() or finish() throw.
            discard();
            if (isFull(failure)) throw StorageFull("no space left for object " + path_);
            throw std::system_error(failure, std::generic_category(), "write object");
        }
        written_ += static_cast<std::int64_t>(size);
    }

    std::int64_t written() const override { return written_; }

    void finish() override {
        if (fd_ < 0) throw std::runtime_error("cannot write object " + path_);
        // Synced before the rename, so the rename publishes complete bytes only.
        int failure = ::fsync(fd_) == 0 ? 0 : errno;
        // Closing can report a write error too, but the first failure is the one kept. fd_ is
        // cleared even when close fails, so discard() does not close the same number again.
        if (::close(fd_) != 0 && failure == 0) failure = errno;
        fd_ = -1;
        if (failure) {
            discard();
            if (isFull(failure)) throw StorageFull("no space left for object " + path_);
            throw std::system_error(failure, std::generic_category(), "cannot write object " + path_);
        }
    }

    void publish(const std::optional<std::string>&) override {
        // The rename replaces the previous version: there is only ever one file per path.
        if (fd_ >= 0 || temporary_.empty()) throw std::runtime_error("cannot write object " + path_);
        std::error_code ec;
        std::filesystem::rename(temporary_, file_, ec);
        if (ec) {
            discard();
            throw std::system_error(ec, "cannot write object " + path_);
        }
        // Forgotten after the rename, so the destructor's discard() has nothing to unlink.
        temporary_.clear();
    }

  private:
    // May run repeatedly: each part is cleared once handled, so the destructor can follow a failed
    // step without harm.
    void discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
    }

    std::string path_;
    std::filesystem::path file_, temporary_;
    int fd_;
    std::int64_t written_ = 0;
};

// Returns the key in `file`, or creates one. The key has to stay the same across restarts, because
// download tokens are derived from it again rather than kept.
std::string loadKey(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[128];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        // A missing file or one with fewer than 32 bytes counts as no key, and a new one replaces
        // it.
        if (n >= 32) return std::string(buffer, static_cast<std::size_t>(n));
    }
    std::string key = crypto::randomHex(32);
    auto temporary = file.string() + "." + crypto::randomHex(4) + temporarySuffix;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + temporary);
    int failure = writeAll(fd, key.data(), key.size());
    if (!failure && ::fsync(fd) != 0) failure = errno;
    ::close(fd);
    // The rename is tried only after a complete, synced write, so a crash in between leaves no
    // half-written key under the final name.
    if (failure || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::system_error(failure ? failure : errno, std::generic_category(),
                                "cannot write " + file.string());
    }
    return key;
}

} // namespace

FolderObjectBytes::FolderObjectBytes(std::filesystem::path folder) : folder_(std::move(folder)) {
    files::createPrivateFolders(folder_);
}

std::string FolderObjectBytes::describe() const {
    return "folder " + folder_.string();
}

// Builds the path from the parsed segments, one folder level each: "a/b" becomes folder_/a/b.
std::optional<std::filesystem::path> FolderObjectBytes::fileFor(const std::string& path) const {
    auto parsed = cloud::Path::parse(path);
    if (!parsed) return std::nullopt;
    std::filesystem::path file = folder_;
    for (const auto& segment : parsed->segments())
        file /= segment;
    return file;
}

// A bad path or a taken name comes back as nullptr with a reason, while a full disk throws
// StorageFull.
std::unique_ptr<ObjectBytesWriter> FolderObjectBytes::create(const std::string& path, const std::string&,
                                                             std::string* error) {
    auto file = fileFor(path);
    if (!file) {
        if (error) *error = "invalid path " + path;
        return nullptr;
    }
    std::error_code ec;
    // A name taken by a folder (or a folder taken by a file) cannot be written.
    if (!files::createPrivateFolders(file->parent_path()) || std::filesystem::is_directory(*file, ec)) {
        if (error) *error = "cannot store an object at " + path;
        return nullptr;
    }
    // Placed in the target's own folder because a rename works only within one file system. The
    // random part keeps simultaneous writers of one path apart, and O_EXCL below makes a name
    // clash fail instead of sharing a file.
    std::filesystem::path temporary = file->parent_path() / ("." + file->filename().string() + "." +
                                                             crypto::randomHex(8) + temporarySuffix);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        int failure = errno;
        if (isFull(failure)) throw StorageFull("no space left for object " + path);
        if (error) *error = "cannot write object " + path;
        return nullptr;
    }
    return std::make_unique<FolderObjectWriter>(path, *file, temporary, fd);
}

std::unique_ptr<ObjectReader> FolderObjectBytes::open(const std::string& path, const std::string&) const {
    auto file = fileFor(path);
    if (!file) return nullptr;
    int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Asked of the open descriptor, so type and size belong to the very file that will be read.
    // The type check is needed because a folder can be opened read-only as well.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileObjectReader>(fd, static_cast<std::int64_t>(info.st_size));
}

void FolderObjectBytes::remove(const std::string& path, const std::string&) {
    if (auto file = fileFor(path)) {
        std::error_code ec;
        std::filesystem::remove(*file, ec);
    }
}

void FolderObjectBytes::removePrefix(const std::string& owner) {
    // The owner's folder with whatever is left in it (empty folders, unfinished temporary files).
    std::error_code ec;
    // The check comes first because the removal is recursive: joined to folder_, an empty owner
    // would name folder_ itself and an absolute one would replace it.
    if (cloud::Path::isValidSegment(owner)) std::filesystem::remove_all(folder_ / owner, ec);
}

std::size_t FolderObjectBytes::sweep(const IsCurrentObject& isCurrent, std::chrono::seconds) {
    std::size_t removed = 0;
    std::error_code ec;
    // Collected first and removed afterwards, so the folders do not change under the iterator.
    // Temporaries left by loadKey() fit the name pattern too, while ".download-key" itself does
    // not.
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
        if (isCurrent(relative, {})) continue;
        if (std::filesystem::remove(file, ec)) ++removed;
    }
    return removed;
}

void FolderObjectBytes::ping() const {
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), folder_.string());
    if (!S_ISDIR(info.st_mode)) throw std::runtime_error(folder_.string() + " is not a folder");
}

std::string FolderObjectBytes::downloadKey() {
    return loadKey(folder_ / ".download-key");
}

std::unique_ptr<ObjectBytes> openObjectBytes(const std::string& spec, const std::filesystem::path& dataFolder,
                                             const std::map<std::string, std::string>& settings) {
    if (spec.empty()) return std::make_unique<FolderObjectBytes>(dataFolder / "objects");
    if (spec.rfind("s3://", 0) == 0) return std::make_unique<S3ObjectBytes>(parseS3Spec(spec, settings));
    if (spec.find("://") != std::string::npos)
        throw std::invalid_argument("object storage \"" + spec.substr(0, spec.find("://")) +
                                    "://...\" is not known: give a folder or s3://BUCKET?endpoint=URL");
    return std::make_unique<FolderObjectBytes>(spec);
}

} // namespace server
