#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace shell {

// Sees taps anywhere on itself, its children included, without taking them: the touch still
// reaches the buttons, rows and fields beneath (a kit tap gesture that does not cancel touches).
// A press that moves further than a finger's slop is a drag, not a tap. A touch on a text field is
// left to the field.
class TapObserver : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Off: neither looks at touches nor takes any.
    Q_PROPERTY(bool watching READ watching WRITE setWatching NOTIFY watchingChanged)
  public:
    explicit TapObserver(QQuickItem* parent = nullptr);

    [[nodiscard]] bool watching() const { return watching_; }
    void setWatching(bool watching);

    static constexpr qreal slop = 12;

  signals:
    void tapped();
    void watchingChanged();

  protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void observe(QEvent* event);
    bool watching_ = false;
    bool tracking_ = false;
    QPointF pressedAt_;
};

} // namespace shell
