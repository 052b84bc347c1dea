#include "Shell/EmbeddedServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace shell {

EmbeddedServer::EmbeddedServer(QObject* parent) : QObject(parent) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &EmbeddedServer::readOutput);
    connect(&process_, &QProcess::readyReadStandardError, this,
            [this] { std::fputs(process_.readAllStandardError().constData(), stderr); });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError) {
        if (baseURL_.isEmpty()) fail("lumo-server did not start: " + process_.errorString());
    });
    connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
        if (baseURL_.isEmpty()) fail(QString("lumo-server stopped with code %1 before it was ready").arg(code));
        else std::fprintf(stderr, "lumo-server stopped (code %d)\n", code);
    });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { fail("lumo-server did not report its port in time"); });
}

EmbeddedServer::~EmbeddedServer() { stop(); }

QString EmbeddedServer::locateProgram() {
    QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("lumo-server");
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef LUMO_SERVER_PATH
    if (QFileInfo(LUMO_SERVER_PATH).isExecutable()) return QStringLiteral(LUMO_SERVER_PATH);
#endif
    return {};
}

void EmbeddedServer::start(const QString& program, const QString& dataDirectory, const QStringList& extraArguments) {
    if (program.isEmpty()) {
        // Reported on the next turn so the caller has connected its handlers.
        QMetaObject::invokeMethod(this, [this] { fail("lumo-server was not found beside lumo"); }, Qt::QueuedConnection);
        return;
    }
    QDir().mkpath(dataDirectory);
    deadline_.start(60000);
    process_.start(program, QStringList{"--data", dataDirectory, "--port", "0", "--bind", "127.0.0.1"} + extraArguments);
}

void EmbeddedServer::readOutput() {
    auto bytes = process_.readAllStandardOutput();
    if (!baseURL_.isEmpty()) {
        // Later output passes through to our console.
        std::fputs(bytes.constData(), stdout);
        std::fflush(stdout);
        return;
    }
    pending_ += bytes;
    static const QRegularExpression listening("listening on ([0-9.]+):([0-9]+)");
    auto match = listening.match(QString::fromUtf8(pending_));
    if (!match.hasMatch()) return;
    baseURL_ = "http://" + match.captured(1) + ":" + match.captured(2);
    deadline_.stop();
    pending_.clear();
    emit ready(baseURL_);
}

void EmbeddedServer::fail(const QString& reason) {
    deadline_.stop();
    emit failed(reason);
}

void EmbeddedServer::stop() {
    deadline_.stop();
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

} // namespace shell
