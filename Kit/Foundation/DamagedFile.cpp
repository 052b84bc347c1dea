/*
 * Preserves unreadable data under a dated name, either by renaming the file or by writing its
 * bytes to a new one. Both ways get their target from freeName and answer none when the data could
 * not be kept.
 */
#include "Kit/Foundation/DamagedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace kit {

std::string DamagedFile::stamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

std::filesystem::path DamagedFile::freeName(const std::filesystem::path& file, const std::string& extension) {
    const std::string base = file.string() + ".damaged-" + stamp();
    std::error_code ec;
    // The stamp has one-second resolution, so a second file in the same second gets "-2". The
    // number goes before the extension, as in "photo.damaged-20260314-101500-2.jpg", which keeps
    // the file type recognisable.
    for (int n = 1;; ++n) {
        std::filesystem::path candidate =
            base + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
        // symlink_status does not follow links, so a dangling link still counts as a taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    }
}

std::optional<std::filesystem::path> DamagedFile::setAside(const std::filesystem::path& file,
                                                           bool withSqliteCompanions) {
    std::error_code ec;
    // A file that does not exist also answers none, just like a failed move.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return std::nullopt;
    auto target = freeName(file);
    // The store moves first: if that fails, its companions have not been touched and still sit
    // beside it.
    std::filesystem::rename(file, target, ec);
    if (ec) return std::nullopt;
    if (withSqliteCompanions) {
        // The journal belongs to the damaged store: left in place it would be replayed into the new one.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            std::filesystem::path companion = file.string() + suffix;
            if (!std::filesystem::exists(std::filesystem::symlink_status(companion, ec))) continue;
            // The suffix follows the whole new name, which is where SQLite looks for it when the
            // moved store is opened.
            std::filesystem::rename(companion, target.string() + suffix, ec);
        }
    }
    return target;
}

std::optional<std::filesystem::path> DamagedFile::keepBytes(const std::filesystem::path& folder,
                                                            const std::string& name,
                                                            const std::string& extension,
                                                            std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    auto target = freeName(folder / name, extension);
    // O_EXCL makes the open fail rather than overwrite if the name was taken since freeName
    // looked. A folder that could not be created also surfaces here.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < bytes.size()) {
        // A write may accept only part of the data, so each turn continues from what is already
        // written; an interrupted call is simply retried.
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    // The calls stand before "&& ok" so that the descriptor is synced and closed even after a
    // failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::filesystem::remove(target, ec);
        return std::nullopt;
    }
    return target;
}

} // namespace kit
