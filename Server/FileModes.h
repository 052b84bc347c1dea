#pragma once

#include <filesystem>

// The server's files hold other people's pictures and their download tokens: only the server's own
// user may read them, whatever the umask of whoever started it.
namespace server::files {

// Creates `folder` and any missing parents below an existing one with mode 0700; false on failure.
bool createPrivateFolders(const std::filesystem::path& folder);
// Takes group's and others' rights from `root` and everything under it (older versions left 0755
// folders and 0644 files); the owner's own rights are left as they are.
void makePrivate(const std::filesystem::path& root);
// Creates `file` empty with mode 0600 when missing, or sets an existing one to 0600.
void touchPrivate(const std::filesystem::path& file);

} // namespace server::files
