#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kit {
class ViewController;
}

Q_MOC_INCLUDE("Shell/OutletObject.h")

namespace shell {

class OutletObject;

// One shown screen as its QML layout sees it (`page`): its outlets by name, and what the shell
// draws around it (the progress overlay, an alert's texts and buttons, a tab bar's items).
class ScreenObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KitScreen)
    QML_UNCREATABLE("made by the bridge")
    Q_PROPERTY(QString layout READ layout CONSTANT)
    Q_PROPERTY(QString className READ className CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY metaChanged)
    // The screen's root view (its background, a tap gesture on the whole screen).
    Q_PROPERTY(shell::OutletObject* root READ root CONSTANT)
    // The title of the tab whose stack holds the screen; empty outside a tab bar.
    Q_PROPERTY(QString tabTitle READ tabTitle NOTIFY metaChanged)
    Q_PROPERTY(shell::OutletObject* progressOverlay READ progressOverlay NOTIFY metaChanged)
    // Alerts: {title, message, actionSheet, actions: [{title, style: "default"|"cancel"|"destructive"}]}.
    Q_PROPERTY(QVariantMap alert READ alert NOTIFY metaChanged)
    // Tab bars: [{title, icon, selectedIcon}] (icons are file URLs, empty when the catalogue has none).
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY metaChanged)
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY metaChanged)
    // {tint, selectedImageTint, unselectedTint, barTint, translucent}
    Q_PROPERTY(QVariantMap tabBarAppearance READ tabBarAppearance NOTIFY metaChanged)

  public:
    ScreenObject(const std::shared_ptr<kit::ViewController>& screen, QObject* parent);
    ~ScreenObject() override;

    [[nodiscard]] std::shared_ptr<kit::ViewController> controller() const { return screen_.lock(); }
    [[nodiscard]] QString layout() const { return layout_; }
    [[nodiscard]] QString className() const { return className_; }
    [[nodiscard]] QString title() const { return title_; }
    [[nodiscard]] OutletObject* root() const { return root_; }
    [[nodiscard]] QString tabTitle() const { return tabTitle_; }
    [[nodiscard]] OutletObject* progressOverlay() const { return progressOverlay_; }
    [[nodiscard]] QVariantMap alert() const { return alert_; }
    [[nodiscard]] QVariantList tabs() const { return tabs_; }
    [[nodiscard]] int selectedTab() const { return selectedTab_; }
    [[nodiscard]] QVariantMap tabBarAppearance() const { return appearance_; }

    // An outlet by name ("a/b" for a part of an outlet); a name the screen does not have is a
    // layout fault and is reported once as a warning.
    Q_INVOKABLE shell::OutletObject* outlet(const QString& path);
    Q_INVOKABLE shell::OutletObject* optionalOutlet(const QString& path);

    Q_INVOKABLE void tapAlertAction(int index);
    Q_INVOKABLE void tapTab(int index);
    // The user swipes the sheet holding this screen down, or swipes back from the left edge.
    Q_INVOKABLE void swipeDismiss();
    Q_INVOKABLE void swipeBack();
    // A touch outside any text field: the keyboard goes.
    Q_INVOKABLE void endEditing();

    // Brings the outlets up to date; one comparison when nothing on the screen changed.
    void sync();
    // Title, tab and alert texts, which change with the screens around this one.
    void refreshMeta();

  signals:
    void metaChanged();

  private:
    std::weak_ptr<kit::ViewController> screen_;
    QString layout_;
    QString className_;
    QString title_;
    QString tabTitle_;
    OutletObject* root_ = nullptr;
    OutletObject* progressOverlay_ = nullptr;
    QVariantMap alert_;
    QVariantList tabs_;
    int selectedTab_ = -1;
    QVariantMap appearance_;
};

} // namespace shell
