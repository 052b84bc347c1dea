#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace shell {

// Whether the backend the app talks to can be reached, which is what "connected" means to the app.
// A backend on this machine (the embedded server, or an address on loopback) always can, with or
// without a network; a remote one is asked by opening a TCP connection to its host and port.
class BackendReachability : public QObject {
    Q_OBJECT
  public:
    enum class Where { byAddress, remote };
    // An empty address is the embedded server. `Where::remote` probes even a loopback address
    // (tests stand a remote backend up on loopback).
    explicit BackendReachability(QUrl backend = {}, Where where = Where::byAddress);
    ~BackendReachability() override;

    // True for the embedded server and for loopback addresses ("localhost", 127.0.0.0/8, ::1).
    static bool isOnThisMachine(const QUrl& backend);
    [[nodiscard]] bool local() const { return local_; }

    // Connects once and waits for the answer, at most `milliseconds`; a local backend is not asked.
    bool probeNow(int milliseconds = 3000);
    // The last answer (true until a probe said otherwise).
    [[nodiscard]] bool reachable() const { return reachable_; }

    // While watching, the backend is asked every `intervalMilliseconds` and whenever the machine's
    // network changes; `changed` tells each change of the answer. A local backend never changes.
    void startWatching(int intervalMilliseconds = 2000);
    void stopWatching();

  signals:
    void changed(bool reachable);

  private:
    void probeLater();
    void settle(bool reachable);

    QUrl backend_;
    bool local_ = true;
    bool reachable_ = true;
    QTimer interval_;
    QPointer<QObject> probe_; // the connection attempt in flight, if any
    QMetaObject::Connection networkChanged_;
};

} // namespace shell
