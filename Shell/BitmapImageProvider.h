#pragma once

#include <QQuickImageProvider>

namespace shell {

// Pictures the app holds in memory (kit image views showing a bitmap), for QML as
// "image://kitbitmap/<bitmapId>".
class BitmapImageProvider : public QQuickImageProvider {
  public:
    BitmapImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace shell
