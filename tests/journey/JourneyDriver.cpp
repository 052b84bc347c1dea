/*
 * Starts the lumo program as a child process and steers it over a local socket, with one JSON
 * object per line in each direction. The constructor launches it and retries the connection; from
 * then on request() carries every command, and the finding, waiting and tapping methods are built
 * on it. Two streams are read side by side: answers from the socket, and console text that pump()
 * gathers into output_, which waitForLine() searches from markAt_ on. Failures pass through
 * fail(), which overwrites error_, so read lastError() before making another call.
 */
#include "tests/journey/JourneyDriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

namespace journey {

namespace {
constexpr int pollMs = 25;
} // namespace

Lumo::Lumo() : Lumo(Options{}) {}

// A failed start or connection does not throw: connected_ stays false, and request() then refuses
// each command.
Lumo::Lumo(Options options) {
    // The socket's folder must be ours alone: lumo refuses any other.
    QFile::setPermissions(dir_.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A caller's folder is not removed here, so a second Lumo can start on the same data; the
    // default one goes with dir_.
    dataDir_ = options.dataDir.isEmpty() ? dir_.filePath("data") : options.dataDir;
    const QString socketPath = dir_.filePath("automation");

    auto environment = QProcessEnvironment::systemEnvironment();
    // A platform already set in the environment wins, so a journey can also run in a visible
    // window.
    if (!environment.contains("QT_QPA_PLATFORM")) environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt leaves caches behind at exit; journeys check the app, not the toolkit's leaks.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process_.setProcessEnvironment(environment);
    // Standard error joins standard output, so a wait finds its line whichever stream printed it.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{
        "--data",   dataDir_, "--automation",
        socketPath, "--size", QString("%1x%2").arg(options.size.width()).arg(options.size.height())};
    process_.start(LUMO_APP_PATH, arguments + options.arguments);
    if (!process_.waitForStarted(30000)) {
        fail("lumo did not start: " + process_.errorString());
        return;
    }
    QDeadlineTimer deadline(60000);
    // Connecting fails until lumo listens on the socket, hence the retries; they stop early if the
    // process ends.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        socket_.connectToServer(socketPath);
        if (socket_.waitForConnected(200)) {
            connected_ = true;
            return;
        }
        pump(pollMs);
    }
    fail("could not reach lumo's automation socket");
}

Lumo::~Lumo() {
    // The quit request has to go out before the socket is dropped. lumo then gets 20 seconds to
    // end by itself before it is killed.
    if (connected_ && process_.state() == QProcess::Running) request({{"cmd", "quit"}}, 5000);
    socket_.abort();
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(20000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void Lumo::pump(int waitMs) {
    // New output ends the wait early, so waitMs is only an upper bound. The read below also runs
    // after lumo has ended, which collects its last words.
    if (process_.state() == QProcess::Running) process_.waitForReadyRead(waitMs);
    output_ += QString::fromUtf8(process_.readAll());
}

QString Lumo::output() {
    pump(0);
    return output_;
}

// Returns false in every case, so callers can write "return fail(...)".
bool Lumo::fail(const QString& why) {
    pump(0);
    error_ = why + "\n--- lumo's console (end) ---\n" + output_.right(3000);
    return false;
}

void Lumo::mark() {
    pump(0);
    markAt_ = output_.size();
}

// A match does not move markAt_, so waiting twice for the same text succeeds at once the second
// time unless mark() is called in between.
bool Lumo::waitForLine(const QString& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        pump(pollMs);
        // Searching before the two checks below lets a line printed just before lumo ended still
        // count.
        if (output_.indexOf(text, markAt_) >= 0) return true;
        if (process_.state() != QProcess::Running) return fail("lumo ended before printing \"" + text + "\"");
        if (deadline.hasExpired()) return fail("timed out waiting for \"" + text + "\"");
    }
}

bool Lumo::waitForScreen(const QString& className, int timeoutMs) {
    // The line break closes the name: "Result" does not match "Showing ResultViewController".
    return waitForLine("Showing " + className + "\n", timeoutMs);
}

std::optional<QJsonObject> Lumo::request(QJsonObject command, int timeoutMs) {
    if (!connected_) {
        fail("not connected to lumo");
        return std::nullopt;
    }
    int id = nextId_++;
    command.insert("id", id);
    // Compact JSON contains no line breaks, so the added one marks the end of the command.
    socket_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
    socket_.flush();
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (socket_.canReadLine()) {
            auto answer = QJsonDocument::fromJson(socket_.readLine()).object();
            // The answer to a request that timed out may arrive late. If request 7 gave up,
            // request 8 drops the line with id 7 and reads on. A line that is not JSON gives id 0,
            // which no request uses, as ids start at 1.
            if (answer.value("id").toInt() != id) continue;
            if (!answer.value("ok").toBool()) {
                fail(command.value("cmd").toString() + " " + command.value("item").toString() + ": " +
                     answer.value("error").toString());
                return std::nullopt;
            }
            return answer;
        }
        if (socket_.state() != QLocalSocket::ConnectedState) break;
        socket_.waitForReadyRead(pollMs);
        // Keeps the console drained, so lumo does not block on a full pipe while it works on the
        // answer.
        pump(0);
    }
    fail("no answer from lumo to " + command.value("cmd").toString());
    return std::nullopt;
}

QJsonObject Lumo::find(const QString& path) {
    auto answer = request({{"cmd", "find"}, {"item", path}});
    // A failed request looks the same as an item that is not shown, so the polling callers simply
    // try again.
    return answer ? *answer : QJsonObject{{"found", false}};
}

// Success takes two sightings in a row with the same position and size. With x at 390, 120, 0 and
// 0, the fourth look returns.
std::optional<QJsonObject> Lumo::waitForItem(const QString& path, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QJsonObject last;
    while (true) {
        auto now = find(path);
        // Still: where it was a moment ago (a screen sliding in is not there yet).
        if (now.value("found").toBool() && now.value("onScreen").toBool() && !last.isEmpty() &&
            now.value("x") == last.value("x") && now.value("y") == last.value("y") &&
            now.value("width") == last.value("width") && now.value("height") == last.value("height"))
            return now;
        // An item that disappears clears the earlier sighting and must be seen twice again.
        last = now.value("found").toBool() ? now : QJsonObject{};
        if (process_.state() != QProcess::Running) {
            fail("lumo ended while waiting for " + path);
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            fail("timed out waiting for " + path + " to show");
            return std::nullopt;
        }
        pump(2 * pollMs);
    }
}

// Unlike waitForItem(), this asks neither for stillness nor for being on screen; test only ever
// sees a found item.
bool Lumo::waitUntil(const QString& path, const std::function<bool(const QJsonObject&)>& test,
                     int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QJsonObject last;
    while (true) {
        last = find(path);
        if (last.value("found").toBool() && test(last)) return true;
        if (process_.state() != QProcess::Running) return fail("lumo ended while waiting on " + path);
        if (deadline.hasExpired())
            return fail("timed out waiting on " + path + "; last seen: " +
                        QString::fromUtf8(QJsonDocument(last).toJson(QJsonDocument::Compact)));
        pump(2 * pollMs);
    }
}

bool Lumo::tap(const QString& path) {
    if (!waitForItem(path)) return false;
    return request({{"cmd", "tap"}, {"item", path}}).has_value();
}

bool Lumo::type(const QString& path, const QString& text) {
    if (!path.isEmpty() && !waitForItem(path)) return false;
    return request({{"cmd", "type"}, {"item", path}, {"text", text}}).has_value();
}

bool Lumo::key(const QString& name) {
    return request({{"cmd", "key"}, {"key", name}}).has_value();
}

bool Lumo::swipe(const QString& path, double dx, double dy) {
    if (!waitForItem(path)) return false;
    return request({{"cmd", "swipe"}, {"item", path}, {"dx", dx}, {"dy", dy}}).has_value();
}

QString Lumo::text(const QString& path) {
    auto item = find(path);
    if (item.contains("text")) return item.value("text").toString();
    return item.value("props").toObject().value("text").toString();
}

QJsonObject Lumo::props(const QString& path) {
    return find(path).value("props").toObject();
}

QJsonValue Lumo::property(const QString& path, const QString& name) {
    auto answer = request({{"cmd", "property"}, {"item", path}, {"name", name}});
    // A failed request gives a null value, while an answer without "value" gives an undefined one.
    return answer ? answer->value("value") : QJsonValue();
}

bool Lumo::passOnboarding() {
    if (!waitForScreen("OnboardingViewController")) return false;
    for (int page = 1; page <= 4; ++page) {
        if (!waitUntil(
                "continueButton",
                [](const QJsonObject& button) {
                    // A button that reports no "enabled" counts as enabled.
                    return button.value("props").toObject().value("enabled").toBool(true);
                },
                screenTimeoutMs))
            return false;
        if (!tap("continueButton")) return false;
        // Either the next page sits in the pager, or the last page has led to the tabs.
        const QString next = QString("collectionView/%1").arg(page);
        QDeadlineTimer deadline(screenTimeoutMs);
        while (shownScreen() == "OnboardingViewController" && !find(next).value("found").toBool()) {
            if (process_.state() != QProcess::Running) return fail("lumo ended during onboarding");
            if (deadline.hasExpired())
                return fail("onboarding did not go on from page " + QString::number(page));
            pump(2 * pollMs);
        }
        if (shownScreen() != "OnboardingViewController") return waitForScreen("HeadshotViewController");
        if (!waitForItem(next)) return false;
    }
    // Reached only when the fourth tap brought in yet another page.
    return fail("onboarding did not end after four pages");
}

QString Lumo::shownScreen() {
    auto answer = request({{"cmd", "screen"}});
    return answer ? answer->value("screen").toString() : QString();
}

bool Lumo::screenshot(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The absolute path keeps the target independent of lumo's working folder.
    return request({{"cmd", "screenshot"}, {"file", QFileInfo(file).absoluteFilePath()}}).has_value();
}

} // namespace journey
