/*
 * Runs kit tasks on the application object's thread by posting them to context_, a QObject moved
 * there as the queue is built, so the application object must exist first. Tasks can be handed in
 * from other threads.
 */
#include "Shell/QtMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace shell {

QtMainQueue::QtMainQueue() : context_(new QObject) {
    context_->moveToThread(QCoreApplication::instance()->thread());
    clock_.start();
}

QtMainQueue::~QtMainQueue() {
    // context_ may belong to another thread than the one destroying the queue, so its own event
    // loop deletes it.
    context_->deleteLater();
}

void QtMainQueue::async(kit::Task task) {
    QMetaObject::invokeMethod(
        context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void QtMainQueue::asyncAfter(double seconds, kit::Task task) {
    // Adding 0.5 rounds to the nearest millisecond: 0.0166 s gives 17. Zero and negative delays
    // give 0.
    auto ms = static_cast<int>(seconds > 0 ? seconds * 1000.0 + 0.5 : 0);
    if (isCurrent()) {
        QTimer::singleShot(ms, Qt::PreciseTimer, context_, std::move(task));
        return;
    }
    // A timer must be started on its thread; hop there first when called from elsewhere.
    QMetaObject::invokeMethod(
        context_,
        [this, ms, task = std::move(task)]() mutable {
            QTimer::singleShot(ms, Qt::PreciseTimer, context_, std::move(task));
        },
        Qt::QueuedConnection);
}

double QtMainQueue::now() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

bool QtMainQueue::isCurrent() const {
    return QThread::currentThread() == context_->thread();
}

} // namespace shell
