/*
 * Turns a draft into a mailto: URL, gives it to the URL opener and maps the opener's answer to a
 * compose result. compose() does not consult canSendMail().
 */
#include "Shell/DesktopMailComposer.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/URLCoding.h"

#include <QProcess>
#include <QStandardPaths>

namespace shell {

namespace {

// The freedesktop way to ask which program handles a scheme; a desktop without xdg-utils has no
// way to open mail links at all.
bool mailHandlerInstalled() {
    const QString query = QStandardPaths::findExecutable("xdg-mime");
    if (query.isEmpty()) return false;
    QProcess process;
    process.start(query, {"query", "default", "x-scheme-handler/mailto"});
    // Blocks the caller for up to three seconds, plus one more after a kill so the process can end
    // before its QProcess is destroyed.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // A clean exit with empty output means no default program is set.
    return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool DesktopMailComposer::canSendMail() const {
    // Shared by all instances, so a handler installed later goes unnoticed until restart.
    static const bool installed = [] {
        const bool found = mailHandlerInstalled();
        if (!found) kit::log("Mail: no program for mailto: links is set up on this desktop");
        return found;
    }();
    return installed;
}

void DesktopMailComposer::compose(const kit::MailDraft& draft,
                                  std::function<void(kit::MailComposeResult)> finished) {
    const std::string url = kit::URLCoding::mailtoURL(draft.recipients, draft.subject, draft.body);
    auto report = [finished](bool opened) {
        if (finished) finished(opened ? kit::MailComposeResult::saved : kit::MailComposeResult::failed);
    };
    if (!opener_) {
        // Queued so that the callback does not run inside compose().
        kit::MainQueue::main().async([report] { report(false); });
        return;
    }
    opener_->open(url, report);
}

} // namespace shell
