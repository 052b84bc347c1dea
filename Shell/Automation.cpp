/*
 * Serves a local socket through which a client inspects and drives the window: each line is parsed
 * as a JSON object, dispatched by its cmd and answered with one line. Item paths are resolved
 * against the visible item tree on every request, so no item is remembered between requests. Input
 * is injected at once through Qt's window system functions, while its answer is queued to follow
 * what the input set off. A swipe runs on timers, so other requests can be answered before it; an
 * id in the request is copied to the reply to tell them apart.
 */
#include "Shell/Automation.h"

#include "Shell/ScreenBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// The window system's own entry points for input, the ones QtTest drives too: an event handed to
// them goes through QGuiApplication to the window exactly as the platform's mouse and keyboard
// events do (delivered at once, on this thread).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace shell {

namespace {

// Event times, so that drags carry the speeds their timing gives them.
qint64 eventClock() {
    // Started by the first call and monotonic, so only the differences between event times mean
    // anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// The shown items under `scope` (not `scope` itself) with that objectName: the nearest to `scope`
// first (a cell's own part before the parts of a list inside it), and among equally near ones the
// topmost first (a sheet's outlet before the one of the screen beneath it).
QList<QQuickItem*> shownNamed(QQuickItem* scope, const QString& name) {
    struct Match {
        QQuickItem* item;
        int depth;
        int order; // paint order: later is higher
    };
    QList<Match> matches;
    int order = 0;
    // A std::function because the lambda calls itself.
    std::function<void(QQuickItem*, int)> visit = [&](QQuickItem* item, int depth) {
        auto children = item->childItems();
        // Siblings paint by z, and equal z paints in child order. The stable sort keeps that
        // order, so the running counter grows from the bottom of the picture to the top.
        std::stable_sort(children.begin(), children.end(),
                         [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
        for (auto* child : children) {
            // A hidden child is skipped together with its whole subtree.
            if (!child->isVisible()) continue;
            if (child->objectName() == name) matches.append({child, depth, order});
            ++order;
            visit(child, depth + 1);
        }
    };
    visit(scope, 0);
    // Matches at (depth 3, order 4), (depth 2, order 7) and (depth 2, order 9) come out as order
    // 9, 7, 4: depth decides first, and height in the painting only breaks ties.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.depth != b.depth ? a.depth < b.depth : a.order > b.order;
    });
    QList<QQuickItem*> items;
    for (const auto& match : matches)
        items << match.item;
    return items;
}

// Searches with backtracking. For "a/b/c" it looks for an item named "a/b/c", then for "a/b"
// holding "c", then for "a" holding "b/c". A candidate that lacks the rest of the path is passed
// over for the next one, so a nearer but wrong "a" does not hide the right one.
QQuickItem* resolve(QQuickItem* scope, const QStringList& segments) {
    // An objectName may itself hold slashes ("containerView/imageCards"): try the longest first.
    for (auto count = segments.size(); count >= 1; --count) {
        for (auto* candidate : shownNamed(scope, segments.mid(0, count).join('/'))) {
            if (count == segments.size()) return candidate;
            if (auto* found = resolve(candidate, segments.mid(count))) return found;
        }
    }
    return nullptr;
}

// Whether the point (in scene coordinates) is inside every clipping item around `item`.
bool unclipped(QQuickItem* item, QPointF scenePoint) {
    // Starts at the parent, because an item's own clip does not hide the item itself. The point is
    // mapped into each ancestor's coordinates, so moved or scaled ancestors are judged correctly;
    // only this one point is tested, not the item's whole area.
    for (auto* around = item->parentItem(); around; around = around->parentItem()) {
        if (!around->clip()) continue;
        auto local = around->mapFromScene(scenePoint);
        if (!QRectF(0, 0, around->width(), around->height()).contains(local)) return false;
    }
    return true;
}

// Script values are unwrapped to plain data first. An object pointer has no JSON form, so its
// objectName stands for it, and a null pointer becomes JSON null.
QJsonValue toJson(const QVariant& value) {
    if (value.canConvert<QJSValue>()) return QJsonValue::fromVariant(value.value<QJSValue>().toVariant());
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        auto* object = value.value<QObject*>();
        return object ? QJsonValue(object->objectName()) : QJsonValue();
    }
    return QJsonValue::fromVariant(value);
}

// Names are case-sensitive; one that is not listed gives Key_unknown, which handle() answers with
// an error.
Qt::Key keyNamed(const QString& name) {
    static const QHash<QString, Qt::Key> keys{
        {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},   {"Backspace", Qt::Key_Backspace},
        {"Delete", Qt::Key_Delete}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down}};
    return keys.value(name, Qt::Key_unknown);
}

} // namespace

Automation::Automation(QQuickWindow* window, ScreenBridge* bridge, QObject* parent)
    : QObject(parent), window_(window), bridge_(bridge) {
    connect(&server_, &QLocalServer::newConnection, this, &Automation::accept);
}

bool Automation::listen(const QString& socketPath, QString* error) {
    // Only a folder of ours that nobody else may enter keeps the socket to ourselves.
    QFileInfo folder(QFileInfo(socketPath).absolutePath());
    // Any one of these bits is enough to refuse the folder: mode 0750 fails through ReadGroup and
    // ExeGroup, while 0700 has none of them.
    auto open = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!folder.isDir() || folder.ownerId() != ::getuid() || (folder.permissions() & open)) {
        if (error) *error = "the automation socket's folder must be private to this user (mode 0700)";
        return false;
    }
    // A socket left there by an earlier run is replaced; anything else there is not ours to delete.
    struct stat there {};
    // lstat looks at the entry itself, so a symbolic link is refused as not being a socket, even
    // when it points to one.
    if (::lstat(QFile::encodeName(socketPath).constData(), &there) == 0) {
        if (!S_ISSOCK(there.st_mode)) {
            if (error) *error = socketPath + " exists and is not a socket; choose another path";
            return false;
        }
        QLocalServer::removeServer(socketPath);
    }
    // Has to be set before listen(), which creates the socket with these access rights.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath)) {
        if (error) *error = server_.errorString();
        return false;
    }
    return true;
}

QQuickItem* Automation::find(const QString& path) const {
    // window_ is a QPointer and turns null when the window is destroyed, so lookups after that
    // find nothing instead of touching freed memory.
    if (!window_ || path.isEmpty()) return nullptr;
    return resolve(window_->contentItem(), path.split('/'));
}

void Automation::accept() {
    // Takes every connection that is waiting, not just one per signal. Each socket deletes itself
    // after it disconnects.
    while (auto* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void Automation::read(QLocalSocket* socket) {
    // Data may arrive in any portions: half a line stays in the socket's buffer until the next
    // readyRead, and several lines at once are handled in turn.
    while (socket->canReadLine()) {
        auto line = socket->readLine().trimmed();
        if (line.isEmpty()) continue;
        QJsonParseError parseError;
        auto document = QJsonDocument::fromJson(line, &parseError);
        if (!document.isObject()) {
            // There is no request object to take an id from, so this answer carries none. The
            // connection stays open for the next line.
            reply(socket, {}, {{"ok", false}, {"error", "not a JSON object: " + parseError.errorString()}});
            continue;
        }
        handle(socket, document.object());
    }
}

void Automation::reply(QLocalSocket* socket, const QJsonObject& request, QJsonObject answer) {
    if (request.contains("id")) answer.insert("id", request.value("id"));
    // Success is the default, so an empty answer means {"ok": true}; only failures have to say so
    // themselves.
    if (!answer.contains("ok")) answer.insert("ok", true);
    socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n");
    socket->flush();
}

QJsonObject Automation::describe(QQuickItem* item) const {
    // The bounding box in scene coordinates, so for a rotated item it is larger than the item.
    auto box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QJsonObject out{
        {"found", true},
        {"objectName", item->objectName()},
        {"x", box.x()},
        {"y", box.y()},
        {"width", box.width()},
        {"height", box.height()},
        {"enabled", item->isEnabled()},
        {"onScreen", unclipped(item, box.center()) && window_ &&
                         QRectF(0, 0, window_->width(), window_->height()).contains(box.center())}};
    // The deepest item at the centre, as the window sees it (what a touch there lands on first).
    QQuickItem* hit = window_ ? window_->contentItem() : nullptr;
    // Goes down one level at a time through the child found under the point. The point stays in
    // scene coordinates and is mapped afresh for each level; the walk ends at the first item with
    // no child there.
    for (auto at = box.center(); hit;) {
        auto local = hit->mapFromScene(at);
        auto* next = hit->childAt(local.x(), local.y());
        if (!next) break;
        hit = next;
    }
    if (hit) out.insert("hit", QString::fromLatin1(hit->metaObject()->className()) + " " + hit->objectName());
    // What K components and the shell's own items say about themselves.
    for (const char* name : {"p", "text", "title", "selected"}) {
        // An item that does not have the property gives an invalid value, and the key is then left
        // out of the answer. "p" is reported under the name "props".
        auto value = item->property(name);
        if (value.isValid()) out.insert(name == QByteArray("p") ? "props" : name, toJson(value));
    }
    return out;
}

void Automation::postMouse(int type, const QPointF& at) {
    if (!window_) return;
    // Qt wants both the button that changed and the buttons held afterwards. A press has left for
    // both, a move changes none while left stays held, and a release changes left and leaves none
    // held.
    auto button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    qt_handleMouseEvent(window_, at, window_->mapToGlobal(at), buttons, button,
                        static_cast<QEvent::Type>(type), Qt::NoModifier, static_cast<int>(eventClock()));
}

void Automation::postKey(int key, const QString& text) {
    if (!window_) return;
    qt_handleKeyEvent(window_, QEvent::KeyPress, key, Qt::NoModifier, text, false, 1);
    qt_handleKeyEvent(window_, QEvent::KeyRelease, key, Qt::NoModifier, text, false, 1);
}

void Automation::handle(QLocalSocket* socket, const QJsonObject& request) {
    const auto command = request.value("cmd").toString();
    const auto path = request.value("item").toString();
    // The client may disconnect before a delayed answer is due; the QPointer is null by then and
    // the answer is dropped.
    QPointer<QLocalSocket> client(socket);
    // Queued behind what the events set off: the answer goes once that has been handled too.
    auto answerAfterEvents = [this, client, request] {
        QMetaObject::invokeMethod(
            this,
            [this, client, request] {
                if (client) reply(client, request, {});
            },
            Qt::QueuedConnection);
    };

    if (command == "screen") {
        reply(socket, request, {{"screen", bridge_ ? bridge_->shownScreen() : QString()}});
        return;
    }
    if (command == "screenshot") {
        auto file = request.value("file").toString();
        bool saved = window_ && window_->grabWindow().save(file, "PNG");
        reply(socket, request,
              saved ? QJsonObject{} : QJsonObject{{"ok", false}, {"error", "cannot write " + file}});
        return;
    }
    if (command == "quit") {
        reply(socket, request, {});
        // Quits from the event loop, after the reply has been written and this call has returned.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    if (command == "key") {
        auto key = keyNamed(request.value("key").toString());
        // Needs no item: the key goes to the window, whose focus decides who receives it.
        if (key == Qt::Key_unknown || !window_) {
            reply(socket, request, {{"ok", false}, {"error", "unknown key"}});
            return;
        }
        postKey(key, {});
        answerAfterEvents();
        return;
    }

    auto* item = path.isEmpty() ? nullptr : find(path);
    if (command == "find") {
        // A missing item is a valid result here, so ok stays true and found is false; the commands
        // below treat it as an error.
        reply(socket, request, item ? describe(item) : QJsonObject{{"found", false}});
        return;
    }
    if (command == "property") {
        if (!item) {
            reply(socket, request, {{"ok", false}, {"error", "no shown item " + path}});
            return;
        }
        reply(socket, request,
              {{"value", toJson(item->property(request.value("name").toString().toUtf8()))}});
        return;
    }
    if (command != "tap" && command != "swipe" && command != "type") {
        reply(socket, request, {{"ok", false}, {"error", "unknown command " + command}});
        return;
    }
    // Only "type" may leave out the item, and then the text goes to whatever has the focus. A path
    // that was given but names nothing shown still fails.
    if (!item && !(command == "type" && path.isEmpty())) {
        reply(socket, request, {{"ok", false}, {"error", "no shown item " + path}});
        return;
    }
    if (item) {
        // The checks apply to the centre, because that is where the press lands: an item 100 wide
        // at x = -60 has its centre at -10 and is refused, though part of it shows. window_ needs
        // no check, since find() returns no item without a window.
        auto centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (!item->isEnabled() || !unclipped(item, centre) ||
            !QRectF(0, 0, window_->width(), window_->height()).contains(centre)) {
            reply(socket, request, {{"ok", false}, {"error", path + " is not on screen or not enabled"}});
            return;
        }
        if (command == "swipe") {
            // A finger's drag: pressed at the centre, moved in steps a frame apart, let go.
            QPointF by(request.value("dx").toDouble(), request.value("dy").toDouble());
            // Missing values give 12 steps of 16 ms; the lower bounds keep the division valid and
            // the steps apart in time.
            int steps = std::max(2, request.value("steps").toInt(12));
            int stepMs = std::max(1, request.value("stepMs").toInt(16));
            postMouse(QEvent::MouseButtonPress, centre);
            // All timers are started here, one per move and one more for the release. With dx 120
            // and the defaults, move 3 comes at 48 ms, 30 to the right of the centre; move 12
            // reaches 120 at 192 ms, and the release follows there at 208 ms.
            for (int i = 1; i <= steps + 1; ++i) {
                QTimer::singleShot(i * stepMs, this, [this, centre, by, i, steps, answerAfterEvents] {
                    if (i <= steps) {
                        postMouse(QEvent::MouseMove, centre + by * (double(i) / steps));
                        return;
                    }
                    postMouse(QEvent::MouseButtonRelease, centre + by);
                    answerAfterEvents();
                });
            }
            return;
        }
        // A whole tap, and for "type" also the click that lets the item take the focus before the
        // keys arrive.
        postMouse(QEvent::MouseButtonPress, centre);
        postMouse(QEvent::MouseButtonRelease, centre);
    }
    if (command == "type" && window_) {
        // Each character as a key press and release carrying its text, as a keyboard sends it.
        for (QChar c : request.value("text").toString()) {
            // Qt's key codes for ASCII letters are those of the capitals, so 'a' is sent as Key_A
            // with "a" as its text. Characters beyond ASCII have no code here and rely on their
            // text alone.
            Qt::Key key = c == '\n' ? Qt::Key_Return
                                    : (c.unicode() < 128 ? static_cast<Qt::Key>(c.toUpper().unicode())
                                                         : Qt::Key_unknown);
            QString typed = c == '\n' ? QString("\r") : QString(c);
            postKey(key, typed);
        }
    }
    // Reached by "tap" and "type"; a swipe has returned above and answers after its release.
    answerAfterEvents();
}

} // namespace shell
