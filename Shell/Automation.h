#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

class QLocalSocket;
class QQuickItem;
class QQuickWindow;

namespace shell {

class ScreenBridge;

// Lets a test drive the real window, on when lumo is started with `--automation SOCKET` and off
// otherwise. The socket must lie in a folder only this user can enter (mode 0700), so nobody
// else on the machine can drive the app.
//
// The test sends one JSON object per line ({"cmd": "tap", "item": "generateButton"}) and gets one
// back ({"ok": true, ...} or {"ok": false, "error": "..."}). Items are found by objectName (the
// K components use their outlet names; "a/b/c" looks for c inside b inside a) among the items
// shown, topmost first. Touches and keys enter through the window system's input functions as
// mouse and key events at the item's centre, the way a person's mouse and keyboard reach the window.
class Automation : public QObject {
    Q_OBJECT
  public:
    Automation(QQuickWindow* window, ScreenBridge* bridge, QObject* parent = nullptr);

    // Starts listening; false (with the reason) when the socket's folder is not private or the
    // socket cannot be made.
    bool listen(const QString& socketPath, QString* error);

    // The item a path names, topmost shown first; none when no shown item has that path.
    [[nodiscard]] QQuickItem* find(const QString& path) const;

  private:
    void accept();
    void read(QLocalSocket* socket);
    void handle(QLocalSocket* socket, const QJsonObject& request);
    void reply(QLocalSocket* socket, const QJsonObject& request, QJsonObject answer);
    void postMouse(int type, const QPointF& at);
    void postKey(int key, const QString& text);
    [[nodiscard]] QJsonObject describe(QQuickItem* item) const;

    QPointer<QQuickWindow> window_;
    QPointer<ScreenBridge> bridge_;
    QLocalServer server_;
};

} // namespace shell
