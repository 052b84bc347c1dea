/*
 * Writes bytes or a copy of a file under a new name, without replacing an existing file. Both
 * entry points pass writeNew() a function that fills a hidden temporary file in the target folder;
 * that file is flushed, closed and only then given its final name by claimName(). It sits in the
 * same folder so that the rename stays on one file system. Error numbers travel as plain ints
 * until describe() turns them into text.
 */
#include "Platform/photos/NewFileWriter.h"

#include "Kit/Foundation/Identifiers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor when the scope ends (unless it was closed and checked already).
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // close() reports late write errors (NFS, quotas), so it is checked once.
    int closeChecked() {
        int result = ::close(fd);
        // Cleared even when close() fails, so the destructor does not close the number again;
        // another thread may have got it by then.
        fd = -1;
        return result;
    }
};

// write() may take only part of the data: of 100 bytes it may accept 60, and the loop goes on with
// the last 40. On false, errno holds the reason, which callers must read at once.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Gives the finished temporary file its name, never replacing a file of that name. Answers 0, or
// EEXIST when the name is taken, or another errno.
int claimName(const fs::path& temporary, const fs::path& name) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two can mean that the no-replace flag is not supported; other errors, EEXIST among
    // them, are final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without no-replace renames: a hard link fails on an existing name as well.
    if (::link(temporary.c_str(), name.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

NewFileWriter::Result fail(int error, const fs::path& folder) {
    return {std::nullopt, NewFileWriter::describe(error, folder)};
}

NewFileWriter::Result writeNew(const fs::path& folder, const std::string& stem, const std::string& extension,
                               const std::function<int(int fd)>& fill) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return fail(made.value(), folder);

    const fs::path temporary = folder / (".lumo-" + kit::uuidString() + ".partial");
    Descriptor out;
    out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out.fd < 0) return fail(errno, folder);
    // Each step runs only if the earlier ones succeeded, and the first error is kept in `error`,
    // because unlink() may change errno. Flushing before the rename keeps the final name from
    // pointing at contents not yet on the disk.
    int error = fill(out.fd);
    if (!error && ::fsync(out.fd) != 0) error = errno;
    if (!error && out.closeChecked() != 0) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return fail(error, folder);
    }

    const std::string dotExtension = extension.empty() ? "" : "." + extension;
    // Tries "stem.jpg", then "stem_2.jpg" and so on up to "stem_10000.jpg". The claim itself tests
    // the name, so another program cannot take it between a check and the rename.
    for (int number = 1; number <= 10000; ++number) {
        const fs::path name =
            folder / (stem + (number == 1 ? "" : "_" + std::to_string(number)) + dotExtension);
        const int claimed = claimName(temporary, name);
        if (claimed == EEXIST) continue;
        if (claimed != 0) {
            ::unlink(temporary.c_str());
            return fail(claimed, folder);
        }
        // The new name itself lives in the folder's entries: flush those too.
        Descriptor directory;
        directory.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory.fd >= 0) ::fsync(directory.fd);
        return {name, {}};
    }
    ::unlink(temporary.c_str());
    return {std::nullopt, "Too many files named " + stem + " in " + folder.string()};
}

} // namespace

NewFileWriter::Result NewFileWriter::write(const fs::path& folder, const std::string& stem,
                                           const std::string& extension,
                                           std::span<const std::uint8_t> bytes) {
    return writeNew(folder, stem, extension,
                    [bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()) ? 0 : errno; });
}

NewFileWriter::Result NewFileWriter::copy(const fs::path& folder, const std::string& stem,
                                          const std::string& extension, const fs::path& source) {
    Descriptor in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    // A directory can be opened for reading too, so the type is checked, and on the open
    // descriptor, which is the very file read below. This comes before writeNew(), so a bad source
    // leaves nothing in the folder.
    struct stat info {};
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {std::nullopt, "The file " + source.string() + " cannot be read"};
    return writeNew(folder, stem, extension, [&in](int fd) {
        std::uint8_t buffer[64 * 1024];
        while (true) {
            const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            // Zero bytes mean the end of the file; an empty source gives an empty copy.
            if (got == 0) return 0;
            if (!writeAll(fd, buffer, std::size_t(got))) return errno;
        }
    });
}

std::string NewFileWriter::describe(int error, const fs::path& folder) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "There is not enough space on the disk to save in " + folder.string();
    case EACCES:
    case EPERM:
        return "The folder " + folder.string() + " cannot be written (no permission)";
    case EROFS:
        return "The folder " + folder.string() + " is on a read-only disk";
    case ENOTDIR:
    // A taken final name does not get here: writeNew() answers that by trying the next number.
    case EEXIST:
        return "The folder " + folder.string() + " cannot be made: a file is in its way";
    default:
        return "The file could not be saved in " + folder.string() + ": " + std::strerror(error);
    }
}

} // namespace platform
