#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace shell {

// The generation backend started by the app itself when no address is given: lumo-server on
// loopback, its data beside the device data, stopped when the app quits.
//
// The server lives and dies with the app: it watches this process (parent-death signal, its stdin
// pipe) and ends when the app ends, however it ends. It keeps the port of its data folder where it
// can, so addresses kept on the device stay valid. A store it cannot read is moved aside by the
// server itself (`recovered` tells the app, which tells the person). Starting does not block: the
// window shows while the server comes up.
class EmbeddedServer : public QObject {
    Q_OBJECT
  public:
    explicit EmbeddedServer(QObject* parent = nullptr);
    ~EmbeddedServer() override;

    void start(const QString& program, const QString& dataDirectory, const QStringList& extraArguments = {});
    void stop();
    [[nodiscard]] QString baseURL() const { return baseURL_; }

    // Where the server program is: beside lumo, or where the build put it.
    static QString locateProgram();
    // The remote configuration the app ships with; empty when the resources have none.
    static QString defaultConfigurationFile();

    // How long a folder still held by a server that is stopping (the app was just killed and
    // started again) is waited for.
    static constexpr int folderBusyRetries = 40;
    static constexpr int folderBusyRetryMilliseconds = 250;

  signals:
    void ready(const QString& baseURL);
    // The server's store could not be read and was set aside; `reason` is the server's own words.
    void recovered(const QString& reason);
    void failed(const QString& reason);

  private:
    void launch();
    void readOutput();
    void fail(const QString& reason);

    QProcess process_;
    QString program_;
    QStringList arguments_;
    QString baseURL_;
    QByteArray pending_;
    QString lastError_;
    QTimer deadline_;
    int busyRetries_ = 0;
    bool stopping_ = false;
};

} // namespace shell
