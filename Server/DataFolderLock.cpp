/*
 * Holds an flock on a file in the data folder through a descriptor that stays open for the
 * object's life, since closing it gives the lock up. When the lock is refused, the process id in
 * the file goes into the error message.
 */
#include "Server/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace server {

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) {
    auto file = folder / "lumo-server.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because pread and close may overwrite errno.
        int error = errno;
        char text[32] = {};
        ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        std::string owner = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
        while (!owner.empty() && (owner.back() == '\n' || owner.back() == ' '))
            owner.pop_back();
        ::close(fd_);
        fd_ = -1;
        if (error != EWOULDBLOCK)
            throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(error));
        throw DataFolderInUse("the data folder " + folder.string() + " is in use by another lumo-server" +
                              (owner.empty() ? std::string() : " (process " + owner + ")"));
    }
    // Written only once the lock is held, so a refused process leaves the owner's id alone.
    // Truncating first keeps digits of a longer old id from trailing the new one.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) == 0) (void)::pwrite(fd_, pid.data(), pid.size(), 0);
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace server
