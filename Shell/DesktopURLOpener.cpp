#include "Shell/DesktopURLOpener.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace shell {

namespace {

QUrl parsed(const std::string& url) {
    return QUrl(QString::fromStdString(url), QUrl::StrictMode);
}

// Headless platforms (offscreen, minimal) hand no address to the desktop; the freedesktop opener
// does what the desktop's own integration would have done.
bool openOnDesktop(const QUrl& address) {
    if (QDesktopServices::openUrl(address)) return true;
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal") return false;
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    return !opener.isEmpty() && QProcess::startDetached(opener, {address.toString(QUrl::FullyEncoded)});
}

// A mail draft's subject and body carry the person's ids and words: the log keeps only where it goes.
std::string forTheLog(const std::string& url) {
    const QUrl address = parsed(url);
    if (address.scheme().compare("mailto", Qt::CaseInsensitive) != 0) return url;
    return address.toString(QUrl::RemoveQuery | QUrl::FullyEncoded).toStdString();
}

} // namespace

bool DesktopURLOpener::canOpen(const std::string& url) const {
    if (url == settingsURL) return false;
    const QUrl address = parsed(url);
    if (!address.isValid()) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !address.host().isEmpty();
    return scheme == "mailto" || scheme == "file";
}

void DesktopURLOpener::open(const std::string& url, std::function<void(bool)> completion) {
    bool opened = false;
    if (url == settingsURL) {
        kit::log(settingsPageMissing);
    } else if (!canOpen(url)) {
        kit::log("Cannot open " + forTheLog(url));
    } else {
        // What the desktop is asked to open, as one line a person (or a test) can find.
        kit::log("Opening " + forTheLog(url));
        opened = openOnDesktop(parsed(url));
        if (!opened) kit::log("No program opened " + forTheLog(url));
    }
    if (completion) kit::MainQueue::main().async([completion, opened] { completion(opened); });
}

} // namespace shell
