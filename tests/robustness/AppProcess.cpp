/*
 * Runs the app as a child process and looks at it from outside, through its output, its exit, its
 * entries in /proc and its file locks. The constructor starts the process, and the destructor
 * kills it if it still runs. Output gathers in one string that is never cleared, so text seen once
 * still counts in later waits. The free functions work on process ids and paths and need no
 * AppProcess.
 */
#include "AppProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace robustness {

namespace {
constexpr uid_t nobodyId = 65534;
}

AppProcess::AppProcess(const QStringList& arguments, bool asNobody) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt's scene graph leaves caches at exit; these tests look at files and processes, not leaks.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    if (asNobody) {
        environment.insert("HOME", "/tmp");
        environment.remove("XDG_RUNTIME_DIR");
        // Groups are dropped first and the user last, because a process that has given up root may
        // no longer change its groups. A failed step ends the child with 126 rather than running
        // the app under the wrong user.
        process_.setChildProcessModifier([] {
            // Runs in the child between fork and exec.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyId) != 0 || ::setuid(nobodyId) != 0)
                ::_exit(126);
        });
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(LUMO_APP_PATH, arguments);
    process_.waitForStarted(10000);
}

AppProcess::~AppProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

void AppProcess::collect() {
    output_ += QString::fromUtf8(process_.readAll());
}

const QString& AppProcess::output() {
    collect();
    return output_;
}

// The texts may appear in any order. Output is collected before the state is checked, so words
// printed just before an exit still count. Waiting in slices of 100 ms can overrun the deadline by
// about one slice.
bool AppProcess::waitFor(const QStringList& texts, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (true) {
        collect();
        bool all = true;
        for (const auto& text : texts)
            all = all && output_.contains(text);
        if (all) return true;
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
        process_.waitForReadyRead(100);
    }
}

bool AppProcess::waitForExit(int milliseconds) {
    bool ended = process_.waitForFinished(milliseconds);
    collect();
    return ended;
}

// Asks politely first and kills after 20 seconds, so the call can take about 25 seconds at worst.
void AppProcess::quit() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(20000)) process_.kill();
    process_.waitForFinished(5000);
    collect();
}

void AppProcess::killHard() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(10000);
    collect();
}

std::vector<pid_t> serversOf(const std::filesystem::path& folder) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        // Only names made wholly of digits are processes in /proc.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::vector<std::string> argv;
        std::string arg;
        // Each argument ends in a null byte, so "lumo-server\0--data\0/x\0" gives three entries. A
        // process that has just gone gives none and is skipped.
        for (char c : bytes.str()) {
            if (c == '\0') {
                argv.push_back(arg);
                arg.clear();
            } else {
                arg += c;
            }
        }
        if (argv.empty() || std::filesystem::path(argv[0]).filename() != "lumo-server") continue;
        for (std::size_t i = 0; i + 1 < argv.size(); ++i)
            if (argv[i] == "--data" && std::filesystem::path(argv[i + 1]) == folder)
                out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

bool hasEnded(pid_t pid) {
    int status = 0;
    // Collects the process if it is our child. For others waitpid fails, and /proc decides.
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The command name stands in brackets and may contain brackets itself, so the last one is
    // searched. In "42 (a) b) Z 1" the state letter follows two places after it, and Z means ended
    // but not yet collected.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Gives 0 when the file is missing or does not start with a number.
pid_t lockOwner(const std::filesystem::path& lockFile) {
    std::ifstream in(lockFile);
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

// A missing file counts as free. A lock taken by the attempt is released again by the close.
bool lockIsFree(const std::filesystem::path& lockFile) {
    int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Does nothing more if the first change is refused, as it is without root. Entries are changed
// with lchown, so a symbolic link is handed over itself and its target is left alone.
void giveToNobody(const std::filesystem::path& folder) {
    std::error_code ec;
    if (::chown(folder.c_str(), nobodyId, nobodyId) != 0) return;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        (void)::lchown(it->path().c_str(), nobodyId, nobodyId);
}

} // namespace robustness
