#pragma once

#include "Server/ServerOptions.h"

#include "Server/Store.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace server {

class Documents;
class FunctionRegistry;
class JobQueue;
class ObjectStore;
struct FunctionContext;

// lumo-server in one object: the store under options.dataFolder, the HTTP API on an asynchronous
// server (a few network threads for any number of connections and listener streams), a worker
// pool for callables and the background job queue. The app embeds it; lumo-server's main() runs it.
class Server {
  public:
    // Locks the data folder and opens (and migrates) the store. Throws DataFolderInUse when another
    // server holds the folder, DamagedStore when the store cannot be read (unless options.recover),
    // std::runtime_error when the folder cannot be used.
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Register callables and job handlers before start().
    [[nodiscard]] FunctionRegistry& functions();
    [[nodiscard]] Documents& documents();
    [[nodiscard]] ObjectStore& storage();
    [[nodiscard]] JobQueue& jobs();
    [[nodiscard]] Store& store();
    // The context callables receive (documents, storage, jobs, base URL).
    [[nodiscard]] FunctionContext& functionContext();

    // Runs `task` inside start(), once the server knows its address and before it answers anyone or
    // runs a job, in the order added: for built-in data that must be there whole from the first
    // request. Add before start().
    void beforeServing(std::function<void()> task);

    // Binds, starts serving and running jobs; returns the bound port. Throws when it cannot bind.
    unsigned short start();
    // Stops accepting, closes every connection, waits for callables and the running job.
    void stop();

    [[nodiscard]] unsigned short port() const;
    [[nodiscard]] const std::string& address() const;
    // http://ADDRESS:PORT, or options.publicURL when given.
    [[nodiscard]] std::string baseURL() const;
    [[nodiscard]] std::size_t openStreams() const;
    // Set when options.recover moved a damaged store aside at construction: what was wrong and where
    // the old files went.
    [[nodiscard]] const std::optional<std::string>& recovered() const;
    // Removes everything the server holds for `uid` (documents, objects and their files, analytics,
    // pending jobs, the account). Listeners of removed documents are told.
    DeletedUserData deleteUser(const std::string& uid);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace server
