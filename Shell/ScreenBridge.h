#pragma once

#include "Kit/UI/Window.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <memory>

namespace shell {

// Mirrors what the kit window shows into QML and turns touches into kit actions.
// The window's screens form "layers": the root screen, then each presented screen on top.
// Each layer carries its layout name, the snapshot of every outlet, and its containers' state.
class ScreenBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList layers READ layers NOTIFY layersChanged)

public:
    explicit ScreenBridge(std::shared_ptr<kit::Window> window, QObject* parent = nullptr);

    [[nodiscard]] QVariantList layers() const { return layers_; }

    // "layouts/<name>.qml" when the shell has that layout, else the generic one.
    Q_INVOKABLE QString layoutUrl(const QString& layoutName) const;
    // The file behind an app font name, for QML FontLoader; empty when unknown.
    Q_INVOKABLE QString fontFamily(const QString& fontName);
    // The path of a bundled file ("style_1.jpg"); empty when the app has none of that name.
    Q_INVOKABLE QString resourcePath(const QString& fileName) const;

    Q_INVOKABLE void tap(const QString& layerId, const QString& outlet);
    Q_INVOKABLE void tapInCell(const QString& layerId, const QString& outlet, int section, int item,
                               const QString& part);
    Q_INVOKABLE void setText(const QString& layerId, const QString& outlet, const QString& text);
    Q_INVOKABLE void endEditing(const QString& layerId, const QString& outlet);
    Q_INVOKABLE void selectItem(const QString& layerId, const QString& outlet, int section, int item);
    Q_INVOKABLE void chooseMenuAction(const QString& layerId, const QString& outlet, int index);
    Q_INVOKABLE void pullToRefresh(const QString& layerId, const QString& outlet);
    Q_INVOKABLE void reportSize(const QString& layerId, const QString& outlet, double width, double height);
    Q_INVOKABLE void tapTab(const QString& layerId, int index);
    Q_INVOKABLE void tapAlertAction(const QString& layerId, int index);
    Q_INVOKABLE void swipeDismiss(const QString& layerId);
    Q_INVOKABLE void swipeBack(const QString& layerId);

    // Rebuilds the layers now if anything changed since the last look.
    void refresh(bool force = false);

signals:
    void layersChanged();

private:
    std::shared_ptr<kit::ViewController> screen(const QString& layerId) const;
    std::shared_ptr<kit::View> outletOf(const QString& layerId, const QString& outlet) const;
    void addLayers(const std::shared_ptr<kit::ViewController>& start, const QString& kind, QVariantList& out);

    std::shared_ptr<kit::Window> window_;
    QVariantList layers_;
    QHash<QString, std::weak_ptr<kit::ViewController>> screens_;
    QHash<QString, std::weak_ptr<kit::ViewController>> containers_;
    QHash<QString, QString> fontFamilies_;
    std::uint64_t generation_ = ~0ull;
    QTimer poll_;
    QString shownScreen_;
};

} // namespace shell
