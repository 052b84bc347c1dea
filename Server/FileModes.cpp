/*
 * Creates and tightens files and folders so that group and others have no rights on them. The work
 * goes straight to POSIX calls, where the mode can be given at creation and links can be told from
 * their targets. createPrivateFolders reports failure through its result, while the other two
 * return nothing and carry on quietly.
 */
#include "Server/FileModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace server::files {

bool createPrivateFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::vector<std::filesystem::path> missing;
    // Climbs from the deepest folder up to the first existing one, so the list is built child
    // first and must be walked backwards below: mkdir needs the parent in place.
    for (auto p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        // A filesystem root is its own parent, so without this the climb would not end there.
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST was let through above because something else may have made the folder meanwhile; this
    // check tells a folder from a plain file of that name.
    return std::filesystem::is_directory(folder, ec);
}

void makePrivate(const std::filesystem::path& root) {
    std::error_code ec;
    ::chmod(root.c_str(), 0700);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // lstat looks at the link itself, and links are skipped because chmod would follow them
        // and change a target possibly outside root.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
        // Only takes rights away from others: a file its owner made unreadable stays so, and is set
        // aside as damaged rather than quietly opened again.
        mode_t wanted = info.st_mode & 07700;
        // For example 0644 becomes 0600 and 0755 becomes 0700; entries already right are not
        // touched.
        if ((info.st_mode & 07777) != wanted) ::chmod(it->path().c_str(), wanted);
    }
}

void touchPrivate(const std::filesystem::path& file) {
    // The mode given here counts only when the file is created, hence the fchmod after it. There
    // is no O_TRUNC, so existing content stays.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace server::files
