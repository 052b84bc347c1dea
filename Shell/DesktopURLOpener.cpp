#include "Shell/DesktopURLOpener.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"

#include <QDesktopServices>
#include <QUrl>

namespace shell {

namespace {

QUrl parsed(const std::string& url) {
    return QUrl(QString::fromStdString(url), QUrl::StrictMode);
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
        kit::log("Cannot open " + url);
    } else {
        opened = QDesktopServices::openUrl(parsed(url));
        if (!opened) kit::log("No program opened " + url);
    }
    if (completion) kit::MainQueue::main().async([completion, opened] { completion(opened); });
}

} // namespace shell
