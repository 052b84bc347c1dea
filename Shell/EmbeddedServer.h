#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace shell {

// The generation backend started by the app itself when no address is given: lumo-server on a
// free loopback port, its data beside the device data, stopped when the app quits.
// Starting does not block: the window shows while the server comes up.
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

signals:
    void ready(const QString& baseURL);
    void failed(const QString& reason);

private:
    void readOutput();
    void fail(const QString& reason);

    QProcess process_;
    QString baseURL_;
    QByteArray pending_;
    QTimer deadline_;
};

} // namespace shell
