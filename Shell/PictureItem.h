#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace shell {

// A picture drawn the way kit image views draw: filled, fitted or stretched into the item, clipped
// to rounded corners (all or some), optionally tinted (template pictures such as tab icons). It
// draws the same in every scene graph backend, the software one included, which has no shader
// effects. Loads files and bundled pictures on a worker thread at the size they are shown,
// addresses over the network, and pixels the app holds ("image://kitbitmap/<id>"); decoded
// pictures are shared through a cache.
class PictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(KitPicture)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // 0 stretch, 1 fit, 2 fill (crop): the values of QML Image's fill modes.
    Q_PROPERTY(int fillMode READ fillMode WRITE setFillMode NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    // Which corners `radius` rounds: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
    Q_PROPERTY(int corners READ corners WRITE setCorners NOTIFY appearanceChanged)
    // Drawn in this colour, keeping the picture's shape (transparent: as it is).
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY appearanceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

  public:
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    explicit PictureItem(QQuickItem* parent = nullptr);
    ~PictureItem() override;

    [[nodiscard]] QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    [[nodiscard]] int fillMode() const { return fillMode_; }
    void setFillMode(int mode);
    [[nodiscard]] qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    [[nodiscard]] int corners() const { return corners_; }
    void setCorners(int corners);
    [[nodiscard]] QColor tint() const { return tint_; }
    void setTint(const QColor& tint);
    [[nodiscard]] Status status() const { return status_; }

    void paint(QPainter* painter) override;

    // Waits for the decodes under way, drops those not started, and starts none from then on. The
    // shell calls it before the application goes.
    static void stopDecoding();
    // Decodes running now (the exit test quits while some are).
    [[nodiscard]] static int decodesInFlight();
    // Returns once every picture asked for so far is decoded (or dropped); decoding goes on after.
    static void waitForDecodes();

  signals:
    void sourceChanged();
    void appearanceChanged();
    void statusChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    void load();
    void setStatus(Status status);
    void take(const QImage& image, quint64 request);

    QUrl source_;
    int fillMode_ = 2;
    qreal radius_ = 0;
    int corners_ = 15;
    QColor tint_ = Qt::transparent;
    Status status_ = Null;
    QImage image_;
    QSize decodedFor_; // the size the picture was decoded for (files are decoded to fit it)
    bool waitingForSize_ = false;
    quint64 request_ = 0;
};

} // namespace shell
