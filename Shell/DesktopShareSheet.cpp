/*
 * Puts the items to share on the clipboard and shows a note saying so. The share method has
 * clipboardContent build the content and collect the files found, hands the content to the
 * clipboard, then presents an alert on the key window's top controller. The collected files decide
 * the wording of the note and whether it offers the folder button. The result goes out through one
 * closure that posts the completion to the main queue instead of calling it directly.
 */
#include "Shell/DesktopShareSheet.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/URLCoding.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Window.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace shell {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> existingFile(const std::string& value) {
    // A file URL that cannot be turned into a path becomes an empty path, which the check below
    // refuses.
    fs::path path =
        value.rfind("file:", 0) == 0 ? kit::URLCoding::filePath(value).value_or(fs::path()) : fs::path(value);
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as no file instead of
    // throwing. Folders are refused too.
    if (path.empty() || !fs::is_regular_file(path, error)) return std::nullopt;
    return fs::absolute(path, error);
}

} // namespace

// The caller owns the returned object until the clipboard takes it. Found files are appended to
// `files`, which is not cleared first.
QMimeData* DesktopShareSheet::clipboardContent(const std::vector<kit::ShareItem>& items,
                                               std::vector<fs::path>* files) {
    QList<QUrl> urls;
    QStringList lines;
    for (const auto& item : items) {
        if (item.kind != kit::ShareItem::Kind::file) {
            if (!item.value.empty()) lines << QString::fromStdString(item.value);
            continue;
        }
        auto file = existingFile(item.value);
        if (!file) {
            kit::log("Share: no file at " + item.value);
            continue;
        }
        if (files) files->push_back(*file);
        const QString url = QString::fromStdString(kit::URLCoding::fileURL(*file));
        urls << QUrl(url, QUrl::StrictMode);
        lines << url;
    }
    // Files add to both lists, so no lines means no URLs either.
    if (lines.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    if (!urls.isEmpty()) {
        data->setUrls(urls);
        // GNOME's and others' file managers paste this as copies of the files.
        QStringList copied{"copy"};
        for (const auto& url : urls)
            copied << QString::fromLatin1(url.toEncoded());
        data->setData("x-special/gnome-copied-files", copied.join('\n').toUtf8());
    }
    data->setText(lines.join('\n'));
    return data;
}

void DesktopShareSheet::share(const std::vector<kit::ShareItem>& items, const kit::ShareOptions&,
                              std::function<void(bool)> completion) {
    auto finish = [completion](bool shared) {
        if (completion) kit::MainQueue::main().async([completion, shared] { completion(shared); });
    };
    std::vector<fs::path> files;
    QMimeData* content = clipboardContent(items, &files);
    auto* clipboard = QGuiApplication::clipboard();
    // The clipboard has not taken the content yet, so it is deleted here; deleting null does
    // nothing.
    if (!content || !clipboard) {
        delete content;
        kit::log("Share: nothing to put on the clipboard");
        finish(false);
        return;
    }
    // From here the clipboard owns the content, which must not be deleted or used again.
    clipboard->setMimeData(content);
    kit::log(files.empty() ? "Shared to the clipboard"
                           : "Shared " + std::to_string(files.size()) + " file(s) to the clipboard");

    auto window = kit::Window::key();
    auto top = window ? window->topViewController() : nullptr;
    if (!top) {
        finish(true);
        return;
    }
    // Three files starting with a.png read "a.png and 2 more: paste into a file manager or a
    // chat."
    const std::string message =
        files.empty() ? "Paste it wherever you want to share it."
                      : files.front().filename().string() +
                            (files.size() > 1 ? " and " + std::to_string(files.size() - 1) + " more" : "") +
                            ": paste into a file manager or a chat.";
    auto note = std::make_shared<kit::AlertController>(noteTitle, message, kit::AlertStyle::alert);
    if (!files.empty()) {
        // Only the first file's folder is opened, even when the others lie elsewhere.
        const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(files.front().parent_path().string()));
        note->addAction({showInFolderTitle, kit::AlertActionStyle::defaultStyle,
                         [folder, finish](const kit::AlertAction&) {
                             if (!QDesktopServices::openUrl(folder))
                                 kit::log("Share: cannot open the folder " +
                                          folder.toLocalFile().toStdString());
                             // Still true when the folder did not open: the result is about the
                             // clipboard.
                             finish(true);
                         }});
    }
    note->addAction(
        {"OK", kit::AlertActionStyle::cancel, [finish](const kit::AlertAction&) { finish(true); }});
    top->present(note, true);
    // Another presentation in progress refuses the note: the clipboard holds the items all the same.
    if (!note->presentingViewController()) finish(true);
}

} // namespace shell
