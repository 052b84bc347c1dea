/*
 * Keeps a second process off a data folder another one already holds, and lets that second process
 * wake the first. A file lock decides who owns the folder; a local socket, its name derived from
 * the folder, carries the wake-up message. The process that gets the lock opens the socket, while
 * the one that is refused calls handOver after acquire, which has read the owner's process id for
 * the message.
 */
#include "Shell/SingleInstance.h"

#include "Shell/ApplicationId.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace shell {

SingleInstance::SingleInstance(std::filesystem::path dataDirectory, QObject* parent)
    : QObject(parent), folder_(std::move(dataDirectory)) {}

// The socket closes before the lock is released, so a successor that takes the lock never has its
// new socket removed by this close.
SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::socketName() const {
    // Resolving links and dots gives two spellings of one folder the same socket name. If that
    // fails, the path is hashed as given.
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(folder_, ec);
    auto key = QString::fromStdString((ec ? folder_ : canonical).string()).toUtf8();
    return QString::fromLatin1(applicationId) + "-" +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
}

bool SingleInstance::acquire() {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    auto file = folder_ / "lumo.lock";
    // Close-on-exec matters: a started program that inherited the descriptor would keep the lock
    // held after this process ended.
    lockFd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A folder we cannot even write a lock file in will fail later with a clearer reason.
    if (lockFd_ < 0) return true;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        ssize_t n = ::pread(lockFd_, text, sizeof text - 1, 0);
        owner_ = QString::fromLatin1(text, n > 0 ? static_cast<int>(n) : 0).trimmed();
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    // Emptied first, or a shorter id would leave old digits: "812" over "12345" would read "812",
    // then "5".
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lockFd_, 0) == 0) (void)::pwrite(lockFd_, pid.data(), pid.size(), 0);

    server_ = new QLocalServer(this);
    // A socket left by a run that was killed: we hold the lock, so it is no one's.
    QLocalServer::removeServer(socketName());
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (auto* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("activate")) emit activationRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    server_->listen(socketName());
    return true;
}

QString SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(socketName());
    bool woke = socket.waitForConnected(2000);
    if (woke) {
        socket.write("activate\n");
        woke = socket.waitForBytesWritten(2000);
        // Gives the first process up to half a second to read and hang up; the outcome does not
        // change the answer.
        socket.waitForDisconnected(500);
    }
    QString who = owner_.isEmpty() ? QString() : QString(", process %1").arg(owner_);
    QString where = QString::fromStdString(folder_.string());
    return woke ? QString("Lumo is already open on %1%2; its window was brought forward").arg(where, who)
                : QString("Lumo is already open on %1%2").arg(where, who);
}

} // namespace shell
