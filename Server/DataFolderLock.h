#pragma once

#include <filesystem>
#include <stdexcept>

namespace server {

// Another lumo-server holds the data folder.
struct DataFolderInUse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One server per data folder: an exclusive lock on DIR/lumo-server.lock for as long as this object
// lives. The kernel drops the lock when the process ends, however it ends, so a crash never leaves
// the folder locked. The file holds the owner's process id for the message a second server prints.
class DataFolderLock {
  public:
    // Throws DataFolderInUse naming the folder and the process that holds it.
    explicit DataFolderLock(const std::filesystem::path& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

  private:
    int fd_ = -1;
};

} // namespace server
