#pragma once

#include <QObject>
#include <QString>

#include <filesystem>

class QLocalServer;

namespace shell {

// One app per data folder. The first lumo holds an exclusive lock on DATA/lumo.lock for its whole
// life (the kernel drops it however the process ends) and listens on a local socket named after
// the folder. A second lumo on the same folder finds the lock taken, asks the first to bring its
// window forward, says so, and ends without starting a second server.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(std::filesystem::path dataDirectory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the app of the folder.
    bool acquire();
    // For the second process: wakes the first one and answers the line to print.
    QString handOver();

  signals:
    // Another start on the same folder asked for this app's window.
    void activationRequested();

  private:
    [[nodiscard]] QString socketName() const;

    std::filesystem::path folder_;
    int lockFd_ = -1;
    QString owner_;
    QLocalServer* server_ = nullptr;
};

} // namespace shell
