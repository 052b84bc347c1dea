/*
 * Keeps one yes-or-no answer to whether the backend accepts a TCP connection, and signals when it
 * flips. While watching, the interval timer and network changes start asynchronous probes, whereas
 * probeNow() blocks for its own; both kinds end in settle(), the one place where the answer
 * changes. A backend judged local is never probed, so its answer stays true.
 */
#include "Shell/BackendReachability.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QTcpSocket>

#include <algorithm>

namespace shell {

namespace {

quint16 portOf(const QUrl& url) {
    return static_cast<quint16>(url.port(url.scheme() == "https" ? 443 : 80));
}

} // namespace

BackendReachability::BackendReachability(QUrl backend, Where where)
    : backend_(std::move(backend)), local_(where == Where::byAddress && isOnThisMachine(backend_)) {
    interval_.setSingleShot(false);
    connect(&interval_, &QTimer::timeout, this, &BackendReachability::probeLater);
}

BackendReachability::~BackendReachability() {
    stopWatching();
}

bool BackendReachability::isOnThisMachine(const QUrl& backend) {
    if (backend.isEmpty()) return true;
    const QString host = backend.host();
    // Names are not looked up: apart from "localhost", only a literal loopback address counts as
    // local.
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool BackendReachability::probeNow(int milliseconds) {
    if (local_) return true;
    QTcpSocket socket;
    socket.connectToHost(backend_.host(), portOf(backend_));
    const bool answered = socket.waitForConnected(milliseconds);
    socket.abort();
    settle(answered);
    return answered;
}

void BackendReachability::probeLater() {
    // One attempt at a time; a tick that comes while one is pending is dropped.
    if (local_ || probe_) return;
    auto* socket = new QTcpSocket(this);
    probe_ = socket;
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    auto finish = [this, socket](bool answered) {
        // Connection, error and deadline all call this, and only the first counts: probe_ is
        // cleared before abort(), so a later signal from this socket no longer matches.
        if (probe_ != socket) return;
        probe_ = nullptr;
        socket->abort();
        socket->deleteLater();
        settle(answered);
    };
    connect(socket, &QTcpSocket::connected, this, [finish] { finish(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [finish] { finish(false); });
    connect(deadline, &QTimer::timeout, this, [finish] { finish(false); });
    // Follows the interval but is at least a second: 2000 stays 2000, 500 becomes 1000.
    deadline->start(std::max(1000, interval_.interval()));
    socket->connectToHost(backend_.host(), portOf(backend_));
}

void BackendReachability::settle(bool reachable) {
    if (reachable == reachable_) return;
    reachable_ = reachable;
    emit changed(reachable);
}

void BackendReachability::startWatching(int intervalMilliseconds) {
    if (local_) return;
    interval_.start(intervalMilliseconds);
    // The machine's network coming back is the likeliest moment for the backend to come back too.
    if (QNetworkInformation::loadDefaultBackend())
        networkChanged_ = connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged,
                                  this, &BackendReachability::probeLater);
    probeLater();
}

void BackendReachability::stopWatching() {
    interval_.stop();
    disconnect(networkChanged_);
    // With probe_ cleared, a late signal from the old socket is ignored, and the last answer
    // stands.
    if (probe_) {
        probe_->deleteLater();
        probe_ = nullptr;
    }
}

} // namespace shell
