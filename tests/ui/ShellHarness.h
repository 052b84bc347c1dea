#pragma once

// The shell offscreen inside a test: a QGuiApplication, the bridge over the test's key window,
// Main.qml loaded as lumo loads it, and a record of the QML warnings. Screens run on the test's
// virtual-clock main queue; `settle()` lets the queue, the bridge and QML catch up.

#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/UI/Window.h"
#include "Shell/Automation.h"
#include "Shell/PictureItem.h"
#include "Shell/ScreenBridge.h"

#include <QGuiApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <memory>

namespace shell::testing {

// One application for the test process (Qt allows no second one).
inline QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

// Collects what QML and the bridge warn about while it lives.
class QmlWarnings {
  public:
    QmlWarnings() {
        current() = this;
        previous_ = qInstallMessageHandler(&QmlWarnings::handle);
    }
    ~QmlWarnings() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    [[nodiscard]] QStringList take() {
        QMutexLocker lock(&mutex_);
        return std::exchange(lines_, {});
    }

  private:
    static QmlWarnings*& current() {
        static QmlWarnings* instance = nullptr;
        return instance;
    }
    // QML's own messages, and the bridge's warnings about outlets a layout names but the screen
    // lacks. Platform chatter (a missing audio server, runtime folders) is not the layout's fault.
    static bool concernsLayouts(const QMessageLogContext& context, const QString& text) {
        QByteArray category = context.category ? context.category : "";
        return category == "qml" || category == "js" || category.startsWith("qt.qml") ||
               text.contains("qrc:/") || text.contains(".qml:") || text.contains("has no outlet");
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        auto* self = current();
        if (self && type != QtDebugMsg && type != QtInfoMsg && concernsLayouts(context, text)) {
            QMutexLocker lock(&self->mutex_);
            self->lines_ << text;
        }
        if (self && self->previous_) self->previous_(type, context, text);
    }

    QtMessageHandler previous_ = nullptr;
    QMutex mutex_;
    QStringList lines_;
};

class ShellHarness {
  public:
    ShellHarness(std::shared_ptr<kit::Window> window, std::shared_ptr<kit::ManualMainQueue> queue,
                 QStringList layoutFolders = {})
        : queue_(std::move(queue)) {
        application();
        bridge_ = std::make_unique<ScreenBridge>(std::move(window));
        for (const auto& folder : layoutFolders)
            bridge_->addLayoutFolder(folder);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        ScreenBridge::prepareEngine(*engine_);
        engine_->setInitialProperties({{"width", 390}, {"height", 844}});
        engine_->load(QUrl(QString::fromLatin1(ScreenBridge::moduleUrl) + "Main.qml"));
        if (!engine_->rootObjects().isEmpty())
            window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        if (window_) finder_ = std::make_unique<Automation>(window_, bridge_.get());
        settle();
    }
    ~ShellHarness() {
        finder_.reset();
        engine_.reset();
        bridge_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The test's application is never destroyed: a decode still running when the process exits
        // would meet image plugins that exit is already unloading.
        PictureItem::waitForDecodes();
    }

    // The kit's due work, the bridge's look and QML's events, a few rounds, as frames would.
    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            if (queue_) queue_->runUntilIdle();
            bridge_->refresh();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    [[nodiscard]] ScreenBridge& bridge() { return *bridge_; }
    [[nodiscard]] QQmlApplicationEngine& engine() { return *engine_; }
    [[nodiscard]] QQuickWindow* window() const { return window_; }
    // A shown item by objectName path, as journeys name it.
    [[nodiscard]] QQuickItem* item(const QString& path) const {
        return finder_ ? finder_->find(path) : nullptr;
    }
    [[nodiscard]] QPointF centreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

  private:
    std::shared_ptr<kit::ManualMainQueue> queue_;
    std::unique_ptr<ScreenBridge> bridge_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    std::unique_ptr<Automation> finder_;
};

} // namespace shell::testing
