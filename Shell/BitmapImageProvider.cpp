/*
 * Looks up a kit bitmap by the number in the image id and hands QML a picture of it, scaled if a
 * size is asked for.
 */
#include "Shell/BitmapImageProvider.h"

#include "Kit/UI/ImageView.h"

namespace shell {

QImage BitmapImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    bool ok = false;
    // Anything after a '?' is ignored, so "12?3" means bitmap 12.
    auto number = id.section('?', 0, 0).toULongLong(&ok);
    auto bitmap = ok ? kit::ImageView::bitmapFor(number) : nullptr;
    if (!bitmap || bitmap->empty()) return {};
    // This image only borrows the bitmap's pixels; copy() below gives the result its own.
    QImage image(bitmap->rgb.data(), bitmap->width, bitmap->height, static_cast<qsizetype>(bitmap->stride()),
                 QImage::Format_RGB888);
    QImage result = requestedSize.isValid() && !requestedSize.isEmpty()
                        ? image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : image.copy();
    if (size) *size = result.size();
    return result;
}

} // namespace shell
