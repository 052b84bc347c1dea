#include "Shell/TapObserver.h"

#include <QMouseEvent>

namespace shell {

TapObserver::TapObserver(QQuickItem* parent) : QQuickItem(parent) {}

void TapObserver::setWatching(bool watching) {
    if (watching == watching_) return;
    watching_ = watching;
    tracking_ = false;
    setFiltersChildMouseEvents(watching);
    setAcceptedMouseButtons(watching ? Qt::LeftButton : Qt::NoButton);
    emit watchingChanged();
}

void TapObserver::observe(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        tracking_ = true;
        pressedAt_ = static_cast<QMouseEvent*>(event)->scenePosition();
        break;
    case QEvent::MouseMove:
        if (tracking_ &&
            (static_cast<QMouseEvent*>(event)->scenePosition() - pressedAt_).manhattanLength() > slop)
            tracking_ = false;
        break;
    case QEvent::MouseButtonRelease:
        if (tracking_ &&
            (static_cast<QMouseEvent*>(event)->scenePosition() - pressedAt_).manhattanLength() <= slop) {
            tracking_ = false;
            emit tapped();
        }
        tracking_ = false;
        break;
    default:
        break;
    }
}

bool TapObserver::childMouseEventFilter(QQuickItem* item, QEvent* event) {
    if (!watching_ || !isEnabled()) return false;
    // A touch on a text field is the field's (it starts or moves the editing there), as a phone's
    // text view takes its taps before the gestures of the views around it.
    if (event->type() == QEvent::MouseButtonPress && item &&
        item->flags().testFlag(QQuickItem::ItemAcceptsInputMethod)) {
        tracking_ = false;
        return false;
    }
    observe(event);
    return false; // never taken: the touch goes on to the child
}

void TapObserver::mousePressEvent(QMouseEvent* event) {
    // Nothing beneath wanted the press: it is ours.
    observe(event);
    event->accept();
}

void TapObserver::mouseReleaseEvent(QMouseEvent* event) {
    observe(event);
}

} // namespace shell
