#include "Shell/AppShutdown.h"

#include "Kit/Services/Services.h"
#include "Shell/PictureItem.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThreadPool>

namespace shell {

void finishBeforeApplicationEnds(std::unique_ptr<QQmlApplicationEngine>& engine) {
    // Hidden first, each window stops its render thread (text is laid out there) while everything
    // it draws still exists; the windows themselves go with the engine.
    if (engine)
        for (auto* object : engine->rootObjects())
            if (auto* window = qobject_cast<QQuickWindow*>(object)) window->hide();
    QCoreApplication::processEvents();
    engine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PictureItem::stopDecoding();
    QThreadPool::globalInstance()->clear();
    QThreadPool::globalInstance()->waitForDone();
    // Players, the reachability probe and the clipboard are Qt objects too.
    kit::Services::install({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace shell
