#pragma once

#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kit {
class View;
}

Q_MOC_INCLUDE("Shell/CollectionModel.h")
Q_MOC_INCLUDE("Shell/CardStackModel.h")

namespace shell {

class CollectionModel;
class CardStackModel;

// One kit view as QML sees it: its properties (`props`), its named parts (`outlet(name)`), and the
// touches it takes. An outlet object is a slot: it stays the same QML object while the kit view
// behind it may change (a cell given to another row, an outlet replaced), so QML items bound to it
// are never rebuilt. Changes reach QML per view, found by the kit's revision stamps.
class OutletObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KitView)
    QML_UNCREATABLE("made by the bridge")
    Q_PROPERTY(QVariantMap props READ props NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString name READ name CONSTANT)
    // The names of the view's parts, in order.
    Q_PROPERTY(QStringList partNames READ partNames NOTIFY changed)
    Q_PROPERTY(shell::CollectionModel* list READ list CONSTANT)
    Q_PROPERTY(shell::CardStackModel* cards READ cards CONSTANT)

  public:
    // `owner` names what holds the outlet in warnings: the screen's class for its root (whose
    // name is empty), else the path of the outlet that holds this one.
    OutletObject(QString name, QString owner, QObject* parent);
    ~OutletObject() override;

    [[nodiscard]] QVariantMap props() const { return props_; }
    [[nodiscard]] QString kind() const { return kind_; }
    [[nodiscard]] bool present() const { return raw_ != nullptr; }
    [[nodiscard]] QString name() const { return name_; }
    [[nodiscard]] QStringList partNames() const;
    [[nodiscard]] CollectionModel* list();
    [[nodiscard]] CardStackModel* cards();
    [[nodiscard]] std::shared_ptr<kit::View> view() const;

    // A named part of this view ("a/b" for a part of a part). Asking for a part the view does not
    // have is a layout fault: it is reported once as a warning.
    Q_INVOKABLE shell::OutletObject* outlet(const QString& path);
    // The same without the warning, for parts that come and go.
    Q_INVOKABLE shell::OutletObject* optionalOutlet(const QString& path);

    // What the user does to the view.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void setText(const QString& text);
    Q_INVOKABLE void beginEditing();
    Q_INVOKABLE void endEditing();
    Q_INVOKABLE void chooseMenuAction(int index);
    Q_INVOKABLE void pullToRefresh();
    // The layout gave the view this size (screens read it as the view's bounds).
    Q_INVOKABLE void reportSize(qreal width, qreal height);
    // A looping video view came round to its start again.
    Q_INVOKABLE void playedToEnd();
    // A video view could not play its source; it tries again after `retrySeconds`.
    Q_INVOKABLE void failedToPlay(const QString& reason, double retrySeconds);

    // Points the slot at another view (none: empty). `keepAlive` holds views nothing else owns
    // (section headers).
    void point(const std::shared_ptr<kit::View>& view, bool keepAlive = false);
    // Brings props, parts and lists up to date with the kit; cheap when nothing beneath changed.
    void sync();

  signals:
    void changed();

  private:
    OutletObject* child(const QString& name, bool warn);
    void refreshProps(const kit::View& view);
    [[nodiscard]] QString describe(const kit::View& view) const;

    QString name_;
    QString owner_;
    std::weak_ptr<kit::View> view_;
    std::shared_ptr<kit::View> kept_;
    const kit::View* raw_ = nullptr;
    std::uint64_t revision_ = 0;
    std::uint64_t treeRevision_ = 0;
    bool fresh_ = true; // pointed at a view not looked at yet
    QVariantMap props_;
    QString kind_;
    QHash<QString, OutletObject*> children_;
    QStringList missing_;
    CollectionModel* list_ = nullptr;
    CardStackModel* cards_ = nullptr;
};

} // namespace shell
