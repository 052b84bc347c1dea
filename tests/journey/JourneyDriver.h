#pragma once

// Drives the real `lumo` program the way a person would, for journey tests: it starts lumo with a
// fresh data folder (and so its own embedded server) and the automation socket, finds items by
// the names the shell gives them (outlet names; "<list>/<row>/<part>" inside lists; "tabBar/3",
// "alert/OK", "menu/Delete"), and clicks, types and drags at their centres. Every wait has a
// timeout and polls for its condition; nothing sleeps a fixed time. See docs/screens.md.

#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace journey {

class Lumo {
  public:
    struct Options {
        QString dataDir;       // empty: a fresh folder removed afterwards
        QSize size{390, 844};  // the window, in points
        QStringList arguments; // more command-line options
    };

    // Waits for screens allow for the embedded server's start, slow under the sanitizers.
    static constexpr int screenTimeoutMs = 120000;
    static constexpr int itemTimeoutMs = 15000;

    Lumo();
    explicit Lumo(Options options);
    ~Lumo();
    Lumo(const Lumo&) = delete;
    Lumo& operator=(const Lumo&) = delete;

    // Why the last call failed (with the end of the console), for test messages.
    [[nodiscard]] QString lastError() const { return error_; }
    [[nodiscard]] QString output();
    [[nodiscard]] QString dataDir() const { return dataDir_; }

    // Later waits for console lines look only at what comes after this point.
    void mark();
    bool waitForLine(const QString& text, int timeoutMs = screenTimeoutMs);
    // Waits for "Showing <className>" (the empty tab page is "EmptyTab").
    bool waitForScreen(const QString& className, int timeoutMs = screenTimeoutMs);

    // Until the item is shown, on screen and still; its description ("x", "y", "width", "height",
    // "enabled", "props" for K components, "text", "title", "selected" where the item has them).
    std::optional<QJsonObject> waitForItem(const QString& path, int timeoutMs = itemTimeoutMs);
    bool waitUntil(const QString& path, const std::function<bool(const QJsonObject&)>& test,
                   int timeoutMs = itemTimeoutMs);

    // From onboarding's first page to the headshot home, through however many pages the remote
    // configuration brings (the rate page holds its button a moment after asking for a review).
    bool passOnboarding();

    bool tap(const QString& path);
    // Clicks the item (to focus it) unless `path` is empty, then types the characters.
    bool type(const QString& path, const QString& text);
    bool key(const QString& name);
    bool swipe(const QString& path, double dx, double dy);

    // The item's description now; {"found": false} when it is not shown.
    QJsonObject find(const QString& path);
    QString text(const QString& path);
    QJsonObject props(const QString& path);
    QJsonValue property(const QString& path, const QString& name);
    QString shownScreen();
    bool screenshot(const QString& file);

  private:
    std::optional<QJsonObject> request(QJsonObject command, int timeoutMs = 30000);
    bool fail(const QString& why);
    void pump(int waitMs);

    QTemporaryDir dir_;
    QString dataDir_;
    QProcess process_;
    QLocalSocket socket_;
    QString output_;
    qsizetype markAt_ = 0;
    QString error_;
    int nextId_ = 1;
    bool connected_ = false;
};

} // namespace journey
