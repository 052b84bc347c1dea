#pragma once

#include "Kit/UI/Window.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

Q_MOC_INCLUDE("Shell/LayersModel.h")

class QQmlEngine;
class QJSEngine;

namespace shell {

class LayersModel;

// Mirrors what the kit window shows into QML, in place, and is the QML singleton `Bridge`.
//
// Once per frame it looks whether anything changed: the kit's change counter first, then (when
// screens came or went) the layers, then each shown screen's tree stamp, then outlet by outlet.
// Nothing is rebuilt that did not change, so text fields keep focus and cursor, animations run on
// and lists keep their place. It also prints "Showing <screen>" when the screen on top changes.
class ScreenBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Bridge)
    QML_SINGLETON
    Q_PROPERTY(shell::LayersModel* layers READ layers CONSTANT)
    Q_PROPERTY(QString shownScreen READ shownScreen NOTIFY shownScreenChanged)

  public:
    explicit ScreenBridge(std::shared_ptr<kit::Window> window, QObject* parent = nullptr);
    ~ScreenBridge() override;

    // The bridge QML sees (the latest made).
    [[nodiscard]] static ScreenBridge* current();
    // What QML gets for `Bridge`: the current bridge, which stays C++'s to delete.
    static ScreenBridge* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // Registers the QML module of the shell ("LumoShell"); prepareEngine also lets the engine find
    // the module's files and gives it the image provider.
    static void registerQmlTypes();
    static void prepareEngine(QQmlEngine& engine);
    // Where the module's files are: the window is "Main.qml" there, layouts and cells below.
    static constexpr const char* moduleUrl = "qrc:/qt/qml/LumoShell/";

    [[nodiscard]] LayersModel* layers() const { return layers_; }
    [[nodiscard]] QString shownScreen() const { return shownScreen_; }

    // "layouts/<name>.qml" when the shell has that layout, else the generic one.
    Q_INVOKABLE QUrl layoutUrl(const QString& layoutName) const;
    // "cells/<reuseIdentifier>.qml" when the shell has it, else the generic cell.
    Q_INVOKABLE QUrl cellUrl(const QString& reuseIdentifier) const;
    // The family QML draws an app font with ("SFProDisplay-Bold"); empty when unknown.
    Q_INVOKABLE QString fontFamily(const QString& fontName);
    // The weight of that face, from its name ("…-Bold" → 700); 400 when the name says none.
    Q_INVOKABLE int fontWeight(const QString& fontName) const;
    // A bundled file by name ("style_1.jpg"), or a local path, as a URL; empty when there is none.
    Q_INVOKABLE QUrl resourceUrl(const QString& fileName) const;
    Q_INVOKABLE QUrl fileUrl(const QString& path) const;

    // Folders searched before the built-in layouts and cells (tests bring their own).
    void addLayoutFolder(const QString& folder);

    // The per-frame look; also called right after each touch.
    void refresh();
    void requestSync();

  signals:
    void shownScreenChanged();

  private:
    QUrl findQml(const QString& subfolder, const QString& name, const QString& fallback) const;

    std::shared_ptr<kit::Window> window_;
    LayersModel* layers_;
    QTimer frameTimer_;
    std::uint64_t generation_ = ~0ull;
    std::uint64_t structure_ = ~0ull;
    bool syncQueued_ = false;
    QString shownScreen_;
    QPointer<QObject> topScreen_;
    QStringList layoutFolders_;
    QHash<QString, QString> fontFamilies_;
    bool wasActive_ = false;
    bool everActive_ = false;
};

} // namespace shell
