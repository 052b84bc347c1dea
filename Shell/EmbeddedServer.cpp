/*
 * Runs lumo-server as a child process and learns its address from what it prints. After start has
 * fixed the arguments and the deadline, launch spawns the process and readOutput gathers its
 * output until the listening line arrives, which sets baseURL_ and emits ready. An empty baseURL_
 * means "not ready yet", and the error and exit handlers use it to tell a failed start from a
 * later end. Calling stop is final: stopping_ is not reset, and launch does nothing once it is
 * set.
 */
#include "Shell/EmbeddedServer.h"

#include "Kit/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace shell {

namespace {
// lumo-server's exit codes (see Server/main.cpp).
constexpr int folderInUse = 3;
} // namespace

EmbeddedServer::EmbeddedServer(QObject* parent) : QObject(parent) {
    // The address is searched for in standard output alone, while standard error supplies the
    // reason for a failed start, so the two must not be merged.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &EmbeddedServer::readOutput);
    connect(&process_, &QProcess::readyReadStandardError, this, [this] {
        auto bytes = process_.readAllStandardError();
        std::fputs(bytes.constData(), stderr);
        for (const auto& line : QString::fromUtf8(bytes).split('\n', Qt::SkipEmptyParts))
            lastError_ = line.trimmed();
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess does not emit finished after FailedToStart, so this case is reported here; a
        // crash before readiness reaches the finished handler below.
        if (baseURL_.isEmpty() && error == QProcess::FailedToStart)
            fail("lumo-server did not start: " + process_.errorString());
    });
    connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
        // The exit that stop() asked for is no failure.
        if (stopping_) return;
        if (!baseURL_.isEmpty()) {
            std::fprintf(stderr, "lumo-server stopped (code %d)\n", code);
            return;
        }
        // A server of this folder from a run that just ended may still be on its way out.
        if (code == folderInUse && ++busyRetries_ <= folderBusyRetries) {
            // 40 retries of 250 ms wait about 10 seconds, plus the time of each run; the 41st such
            // exit is reported as a failure.
            QTimer::singleShot(folderBusyRetryMilliseconds, this, &EmbeddedServer::launch);
            return;
        }
        // 13 is the length of "lumo-server: ", cut off so the message does not name the program
        // twice.
        QString reason = lastError_.startsWith("lumo-server: ") ? lastError_.mid(13) : lastError_;
        fail(reason.isEmpty() ? QString("lumo-server stopped with code %1 before it was ready").arg(code)
                              : "lumo-server could not start: " + reason);
    });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { fail("lumo-server did not report its port in time"); });
}

EmbeddedServer::~EmbeddedServer() {
    // Ending the process here, with stopping_ set, keeps the finished handler from emitting failed
    // during destruction.
    stop();
}

QString EmbeddedServer::locateProgram() {
    QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("lumo-server");
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef LUMO_SERVER_PATH
    if (QFileInfo(LUMO_SERVER_PATH).isExecutable()) return QStringLiteral(LUMO_SERVER_PATH);
#endif
    return {};
}

QString EmbeddedServer::defaultConfigurationFile() {
    auto file = kit::Bundle::main().pathForResource("remote-config", "json");
    return file ? QString::fromStdString(file->string()) : QString();
}

void EmbeddedServer::start(const QString& program, const QString& dataDirectory,
                           const QStringList& extraArguments) {
    if (program.isEmpty()) {
        // Reported on the next turn so the caller has connected its handlers.
        QMetaObject::invokeMethod(
            this, [this] { fail("lumo-server was not found beside lumo"); }, Qt::QueuedConnection);
        return;
    }
    QDir().mkpath(dataDirectory);
    program_ = program;
    // The real port is unknown at this point; readOutput takes it from the listening line.
    arguments_ = QStringList{"--data",       dataDirectory,
                             "--port",       "0",
                             "--keep-port",  "--bind",
                             "127.0.0.1",    "--recover",
                             "--parent-pid", QString::number(QCoreApplication::applicationPid())};
    if (auto config = defaultConfigurationFile(); !config.isEmpty()) arguments_ << "--config" << config;
    arguments_ += extraArguments;
    busyRetries_ = 0;
    // One minute covers the whole start, retries included: launch does not restart this timer.
    deadline_.start(60000);
    launch();
}

void EmbeddedServer::launch() {
    // A retry timer may still fire after stop().
    if (stopping_) return;
    pending_.clear();
    lastError_.clear();
    // The server reads nothing from its stdin; the pipe's end tells it the app has gone.
    process_.start(program_, arguments_);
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
    static const QRegularExpression listening("listening on ([0-9.]+):([0-9]+)\n");
    const QString text = QString::fromUtf8(pending_);
    auto match = listening.match(text);
    if (!match.hasMatch()) return;
    // Set before the signals go out, so that handlers calling baseURL() see the address;
    // recovered, if any, comes before ready.
    baseURL_ = "http://" + match.captured(1) + ":" + match.captured(2);
    deadline_.stop();
    pending_.clear();
    // The server writes this line together with the announcement.
    static const QRegularExpression recoveredLine("lumo-server recovered: ([^\n]*)");
    if (auto damage = recoveredLine.match(text); damage.hasMatch()) {
        std::fprintf(stdout, "lumo-server recovered: %s\n", qPrintable(damage.captured(1)));
        std::fflush(stdout);
        emit recovered(damage.captured(1));
    }
    emit ready(baseURL_);
}

void EmbeddedServer::fail(const QString& reason) {
    // Without this the deadline could report a second failure for the same start.
    deadline_.stop();
    emit failed(reason);
}

void EmbeddedServer::stop() {
    // Must come before the wait below, during which the finished handler runs.
    stopping_ = true;
    deadline_.stop();
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // Blocks the caller for up to 5 seconds after the polite request and 2 more after the kill.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

} // namespace shell
