/*
 * Loads a picture from a file, a resource, the web or a bitmap in memory and paints it into a Qt
 * Quick item, fitted, rounded or tinted. load chooses the route by the URL's scheme, tries the
 * shared cache, and otherwise decodes on a thread pool; the result returns to the main thread
 * through take, which keeps it for paint. Each new source or load raises request_, and a result
 * carrying an older number is dropped. The pool is shared by all items, and stopDecoding ends it
 * for good.
 */
#include "Shell/PictureItem.h"

#include "Kit/UI/ImageView.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#include <cstdlib>

namespace shell {

namespace {

// Decoded pictures, shared by every picture item, by source and decoded size (64 MB).
class PictureCache {
  public:
    static PictureCache& shared() {
        static PictureCache cache;
        return cache;
    }
    // Returns a copy made under the lock, because another thread's insert may evict the entry as
    // soon as the lock is released. QImage shares its pixels, so the copy is cheap.
    std::optional<QImage> find(const QString& key) {
        QMutexLocker lock(&mutex_);
        if (auto* image = images_.object(key)) return *image;
        return std::nullopt;
    }
    void insert(const QString& key, const QImage& image) {
        QMutexLocker lock(&mutex_);
        // The cost is in KiB: 1000 by 1000 pixels at 4 bytes cost 3906 of the 65536 allowed. The
        // minimum of 1 makes tiny pictures count too. The cache owns the new image and deletes it
        // on eviction.
        images_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }

  private:
    // Decoder threads insert while the main thread looks up.
    QMutex mutex_;
    QCache<QString, QImage> images_{64 * 1024};
};

QNetworkAccessManager& network() {
    static auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// Pictures are decoded on a pool of our own that is drained before the application goes (the
// shell's shutdown does it; a post routine and an exit handler catch harnesses that never destroy
// their application): the image plugins a decode is using are unloaded with the application.
QThreadPool* decoderPool = nullptr;
bool decodingStopped = false;

// Drops the queued decodes, waits for the running ones and only then deletes the pool. Clearing
// the pointer makes a further call do nothing, which matters because several exit paths lead here.
void drainDecoders() {
    if (!decoderPool) return;
    decoderPool->clear();
    decoderPool->waitForDone();
    delete decoderPool;
    decoderPool = nullptr;
}

// None once decoding has stopped for good: pictures asked for then stay empty.
QThreadPool* decoders() {
    if (decodingStopped) return nullptr;
    if (!decoderPool) {
        // The readers' plugin registry is made first, so that it is destroyed after the pool has drained.
        static const bool registryMade = [] {
            QImageReader::supportedImageFormats();
            // Exit handlers run in reverse order of registration, so this must follow the call
            // that sets up the registry.
            std::atexit(drainDecoders);
            return true;
        }();
        (void)registryMade;
        decoderPool = new QThreadPool;
        // Added for each new pool, whereas the exit handler above is registered once per process.
        qAddPostRoutine(drainDecoders);
    }
    return decoderPool;
}

// Sizes are rounded up to steps, so that items of nearly the same size share their pictures.
QSize bucket(QSizeF size) {
    // Rounds up to a multiple of 64: 100 and 128 both give 128, 130 gives 192, and zero or less
    // gives 0.
    auto step = [](double v) { return v <= 0 ? 0 : static_cast<int>(std::ceil(v / 64.0) * 64); };
    return {step(size.width()), step(size.height())};
}

// The picture decoded no larger than it needs to be to fill (or fit) `target`.
QImage decode(QImageReader& reader, QSize target, int fillMode) {
    reader.setAutoTransform(true);
    // Usually read from the header without decoding. If the format cannot tell its size, or there
    // is no target, the picture is decoded in full.
    auto full = reader.size();
    if (full.isValid() && !target.isEmpty()) {
        double sx = double(target.width()) / full.width();
        double sy = double(target.height()) / full.height();
        // For 4000x3000 and a 640x640 target the ratios are 0.16 and 0.213: fitting takes the
        // smaller and decodes 640x480, the other modes take the larger and decode 853x640.
        double scale = fillMode == 1 ? std::min(sx, sy) : std::max(sx, sy);
        // Only ever scales down. The lower bound keeps a very thin picture from being rounded to
        // no pixels.
        if (scale < 1) reader.setScaledSize((QSizeF(full) * scale).toSize().expandedTo(QSize(1, 1)));
    }
    auto image = reader.read();
    if (image.isNull()) return image;
    // The format QPainter draws directly, so the conversion is paid here on the decoder thread and
    // not at each paint.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Walks clockwise from the top left. The bits of `corners` are 1 top left, 2 top right, 4 bottom
// left and 8 bottom right; a corner whose bit is off stays square. The radius is held to half the
// shorter side so arcs cannot overlap: 30 in a 100x40 box becomes 20.
QPainterPath roundedPath(const QRectF& box, qreal radius, int corners) {
    radius = std::min({radius, box.width() / 2, box.height() / 2});
    auto r = [&](int bit) { return (corners & bit) ? radius : 0.0; };
    QPainterPath path;
    path.moveTo(box.left() + r(1), box.top());
    path.lineTo(box.right() - r(2), box.top());
    // Qt measures angles counterclockwise from three o'clock, so a start of 90 with a sweep of -90
    // goes from the top to the right, the way the path runs.
    if (r(2) > 0) path.arcTo(box.right() - 2 * r(2), box.top(), 2 * r(2), 2 * r(2), 90, -90);
    path.lineTo(box.right(), box.bottom() - r(8));
    if (r(8) > 0) path.arcTo(box.right() - 2 * r(8), box.bottom() - 2 * r(8), 2 * r(8), 2 * r(8), 0, -90);
    path.lineTo(box.left() + r(4), box.bottom());
    if (r(4) > 0) path.arcTo(box.left(), box.bottom() - 2 * r(4), 2 * r(4), 2 * r(4), 270, -90);
    path.lineTo(box.left(), box.top() + r(1));
    if (r(1) > 0) path.arcTo(box.left(), box.top(), 2 * r(1), 2 * r(1), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

void PictureItem::stopDecoding() {
    // Set before draining, so that no later request makes a new pool.
    decodingStopped = true;
    drainDecoders();
}

// On return the results are only queued for the main thread; items show them once its event loop
// has run.
void PictureItem::waitForDecodes() {
    if (decoderPool) decoderPool->waitForDone();
}

// Counts decodes running at this moment, not those waiting in the pool or still downloading.
int PictureItem::decodesInFlight() {
    return decoderPool ? decoderPool->activeThreadCount() : 0;
}

PictureItem::PictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

PictureItem::~PictureItem() = default;

// Empties the item at once, so the old picture is not shown for the new source. Raising request_
// also turns away results still under way for the old one.
void PictureItem::setSource(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    image_ = {};
    decodedFor_ = {};
    update();
    // Properties set together in one binding pass load once.
    QPointer<PictureItem> self(this);
    auto request = ++request_;
    // With two changes in one pass, numbered 5 and 6, the first timer finds 6 and does nothing. A
    // load started in between raises the number as well, so the timer does not repeat it.
    QTimer::singleShot(0, this, [self, request] {
        if (self && self->request_ == request) self->load();
    });
}

void PictureItem::setFillMode(int mode) {
    if (mode == fillMode_) return;
    fillMode_ = mode;
    emit appearanceChanged();
    update();
}

void PictureItem::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, radius_)) return;
    radius_ = radius;
    emit appearanceChanged();
    update();
}

void PictureItem::setCorners(int corners) {
    if (corners == corners_) return;
    corners_ = corners;
    emit appearanceChanged();
    update();
}

// A tint with alpha 0 means none: paint then draws the picture in its own colours.
void PictureItem::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    emit appearanceChanged();
    update();
}

void PictureItem::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged();
}

void PictureItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Resumes a load that stopped because the item had no size.
    if (waitingForSize_ && !newGeometry.size().isEmpty()) {
        load();
        return;
    }
    // Grown past what the picture was decoded for: decode it again, sharper.
    auto wanted = bucket(newGeometry.size() * (window() ? window()->effectiveDevicePixelRatio() : 1.0));
    // Only growth past a step counts: from 100 to 120 pixels both round to 128 and nothing
    // happens, while 130 needs 192 and decodes again. A shrinking item keeps its larger picture.
    if (!source_.isEmpty() && status_ != Loading && !decodedFor_.isEmpty() &&
        (wanted.width() > decodedFor_.width() || wanted.height() > decodedFor_.height()))
        load();
}

// The one place where a result enters the item. An outdated request is ignored, and a null image
// becomes the Error status.
void PictureItem::take(const QImage& image, quint64 request) {
    if (request != request_) return;
    image_ = image;
    setStatus(image.isNull() ? Error : Ready);
    update();
}

void PictureItem::load() {
    auto request = ++request_;
    if (source_.isEmpty()) {
        image_ = {};
        setStatus(Null);
        update();
        return;
    }
    // A picture is decoded for the size it is shown at: wait until the item has one.
    bool bitmap = source_.scheme() == "image";
    // A bitmap is already in memory and is not decoded for a size, so it need not wait.
    waitingForSize_ = size().isEmpty() && !bitmap;
    if (waitingForSize_) return;
    auto target = bucket(size() * (window() ? window()->effectiveDevicePixelRatio() : 1.0));
    // Remembered for geometryChange, which compares later sizes with it.
    decodedFor_ = target;
    const int mode = fillMode_;
    QPointer<PictureItem> self(this);
    // Called on decoder threads, where the item must not be touched. The call is posted to the
    // application object, which does not depend on the item, and the item is checked only on the
    // main thread.
    auto deliver = [self, request](const QImage& image) {
        QMetaObject::invokeMethod(
            qApp,
            [self, request, image] {
                if (self) self->take(image, request);
            },
            Qt::QueuedConnection);
    };

    if (source_.scheme() == "image" && source_.host() == "kitbitmap") {
        // The path without its leading slash is the number: "/12" looks up 12.
        auto bitmap = kit::ImageView::bitmapFor(source_.path().mid(1).toULongLong());
        if (!bitmap || bitmap->empty()) {
            take({}, request);
            return;
        }
        // This image only borrows the bitmap's memory. The conversion below makes a copy of its
        // own, and must do so while `bitmap` is still held.
        QImage wrapped(bitmap->rgb.data(), bitmap->width, bitmap->height,
                       static_cast<qsizetype>(bitmap->stride()), QImage::Format_RGB888);
        take(wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied), request);
        return;
    }

    // The mode is part of the key because fitting and filling decode the same source to different
    // sizes.
    const QString key =
        source_.toString() + QString("@%1x%2/%3").arg(target.width()).arg(target.height()).arg(mode);
    // A hit is taken at once, without passing through Loading.
    if (auto cached = PictureCache::shared().find(key)) {
        take(*cached, request);
        return;
    }
    setStatus(Loading);

    if (source_.scheme() == "http" || source_.scheme() == "https") {
        auto* reply = network().get(QNetworkRequest(source_));
        connect(reply, &QNetworkReply::finished, this, [reply, key, target, mode, deliver] {
            // The reply is still emitting its signal here, so it may only be deleted later.
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                deliver({});
                return;
            }
            // Read on the main thread, where the reply lives; the decoder works on its own copy of
            // the bytes.
            auto data = reply->readAll();
            auto* pool = decoders();
            if (!pool) return;
            pool->start([data, key, target, mode, deliver] {
                QBuffer buffer;
                buffer.setData(data);
                QImageReader reader(&buffer);
                auto image = decode(reader, target, mode);
                // Failures are not cached, so the next load tries again.
                if (!image.isNull()) PictureCache::shared().insert(key, image);
                deliver(image);
            });
        });
        return;
    }

    // Qt's file classes name resources with a colon, so "qrc:/a.png" becomes ":/a.png".
    QString path = source_.isLocalFile()       ? source_.toLocalFile()
                   : source_.scheme() == "qrc" ? ":" + source_.path()
                                               : source_.toString();
    auto* pool = decoders();
    if (!pool) return;
    pool->start([path, key, target, mode, deliver] {
        QImageReader reader(path);
        auto image = decode(reader, target, mode);
        if (!image.isNull()) PictureCache::shared().insert(key, image);
        deliver(image);
    });
}

void PictureItem::paint(QPainter* painter) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    QRectF box(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius_ > 0 && corners_ != 0) painter->setClipPath(roundedPath(box, radius_, corners_));

    // `from` is in picture pixels and `to` in item units. Left as they are, for modes other than 1
    // and 2, the whole picture is stretched over the box.
    QRectF from(QPointF(0, 0), QSizeF(image_.size()));
    QRectF to = box;
    double sx = box.width() / from.width();
    double sy = box.height() / from.height();
    if (fillMode_ == 1) { // fit: all of the picture, centred
        // A 200x100 picture in a 100x100 box gets scale 0.5 and is drawn 100x50, starting 25 down.
        double scale = std::min(sx, sy);
        QSizeF shown = from.size() * scale;
        to = QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    } else if (fillMode_ == 2) { // fill: the middle of the picture, cropped
        // The same picture gets scale 1 here: the part from x 50 to 150 is taken and fills the
        // box.
        double scale = std::max(sx, sy);
        QSizeF taken = box.size() / scale;
        from = QRectF(from.center() - QPointF(taken.width() / 2, taken.height() / 2), taken);
    }

    if (tint_.alpha() == 0) {
        painter->drawImage(to, image_, from);
        return;
    }
    // A template picture: its shape in the tint.
    auto ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Sized in device pixels so the shape stays sharp on dense screens, and at least 1x1, as
    // nothing can be painted on an empty image.
    QImage shape((to.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter tinted(&shape);
    tinted.setRenderHint(QPainter::SmoothPixmapTransform);
    tinted.drawImage(QRectF(QPointF(0, 0), QSizeF(shape.size())), image_, from);
    // Keeps the tint only where the picture is opaque, in proportion to its alpha, and discards
    // its colours. The separate image ensures that only the picture's alpha counts, not what the
    // item has already painted.
    tinted.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tinted.fillRect(shape.rect(), tint_);
    tinted.end();
    painter->drawImage(to, shape);
}

} // namespace shell
