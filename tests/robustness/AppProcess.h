#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace robustness {

// A real lumo, offscreen, with its console collected as it runs.
class AppProcess {
  public:
    // `asNobody`: the process runs as the unprivileged user "nobody" (permission cases run as root
    // here, and root reads any file).
    explicit AppProcess(const QStringList& arguments, bool asNobody = false);
    ~AppProcess();

    // Waits until every text has appeared in the console (true), or the app ended or time ran out.
    bool waitFor(const QStringList& texts, int milliseconds = 90000);
    // Waits for the app to end by itself.
    bool waitForExit(int milliseconds = 60000);
    // SIGTERM (a quit, as closing the window), then waits for the end.
    void quit();
    // SIGKILL: no chance to clean up anything.
    void killHard();

    [[nodiscard]] qint64 pid() const { return process_.processId(); }
    [[nodiscard]] const QString& output();
    [[nodiscard]] int exitCode() const { return process_.exitCode(); }

  private:
    void collect();
    QProcess process_;
    QString output_;
};

// The lumo-server processes whose data folder is `folder` (zombies left out).
std::vector<pid_t> serversOf(const std::filesystem::path& folder);
// True once `pid` has ended (gone or a zombie); reaps it when it is our child.
bool hasEnded(pid_t pid);
// The process id written in the folder's lock file; 0 when none.
pid_t lockOwner(const std::filesystem::path& lockFile);
// True when nobody holds the lock on `lockFile`.
bool lockIsFree(const std::filesystem::path& lockFile);
// Gives the folder and everything in it to "nobody".
void giveToNobody(const std::filesystem::path& folder);

} // namespace robustness
