#pragma once

#include <QAbstractListModel>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace kit {
class ViewController;
class Window;
} // namespace kit

Q_MOC_INCLUDE("Shell/ScreenObject.h")

namespace shell {

class ScreenObject;

// What the window holds, bottom first: every loaded screen of every navigation stack and tab (so
// a screen beneath another keeps its QML, its list keeps its place), a tab bar row above its tabs,
// then presented screens (sheets, full-screen modals, alerts). Rows come and go only when screens
// do; whether a row is shown, and how it sits, are roles that change in place.
class LayersModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(KitLayers)
    QML_UNCREATABLE("made by the bridge")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        ScreenRole = Qt::UserRole + 1,
        KindRole,        // "screen", "modal", "sheet", "alert", "actionSheet" or "tabBar"
        ShownRole,       // on the chain of what the window shows now
        LayoutUrlRole,   // the QML layout of the screen
        UnderTabBarRole, // the root of a tab: its layout ends above the tab bar
        SheetRole,       // sheets: {height (-1: the large height), cornerRadius, grabber, dismissible}
        CanGoBackRole,   // a back swipe from the left edge pops the screen
    };

    using LayoutLookup = std::function<QUrl(const QString& layoutName)>;
    LayersModel(LayoutLookup layoutUrl, QObject* parent);
    ~LayersModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(layers_.size()); }

    // Follows what the window holds (after screens came or went).
    void rebuild(const std::shared_ptr<kit::Window>& window);
    // Brings every screen's outlets up to date.
    void syncScreens();
    // The screen on top of what is shown (none when nothing is), and the name the console gives it.
    [[nodiscard]] ScreenObject* topScreen() const;
    [[nodiscard]] static QString nameOf(const ScreenObject& screen);
    [[nodiscard]] ScreenObject* screenAt(int row) const;

  signals:
    void countChanged();

  private:
    struct Layer {
        const kit::ViewController* key = nullptr;
        bool tabBarRow = false;
        std::weak_ptr<kit::ViewController> screen;
        ScreenObject* object = nullptr;
        QString kind;
        bool shown = false;
        bool underTabBar = false;
        bool canGoBack = false;
        QVariantMap sheet;
        QUrl layoutUrl;
        [[nodiscard]] bool sameAs(const Layer& other) const;
    };
    struct Context;
    void collect(const std::shared_ptr<kit::ViewController>& screen, const Context& context,
                 std::vector<Layer>& out,
                 std::vector<std::pair<std::shared_ptr<kit::ViewController>, bool>>& presented);

    LayoutLookup layoutUrl_;
    std::vector<Layer> layers_;
};

} // namespace shell
