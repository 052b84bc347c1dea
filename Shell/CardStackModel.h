#pragma once

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kit {
class CardStackView;
}

namespace shell {

class OutletObject;

// The cards a card stack shows, top first, and the card that has just left while it flies away.
// A card swiped by the user's drag has already flown off in QML; a card swiped from code stays
// a moment as a "leaving" row so QML can animate it out, then goes.
class CardStackModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(KitCardModel)
    QML_UNCREATABLE("made by the bridge")
  public:
    enum Role {
        CardRole = Qt::UserRole + 1,
        CardIndexRole, // the card's index in the data source
        PositionRole,  // 0 for the top card, 1 beneath it, ...; -1 while leaving
        LeavingRole,   // "left" or "right" while the card flies away, else ""
    };

    explicit CardStackModel(OutletObject* owner);
    ~CardStackModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The user flung the top card off in this direction ("left" or "right"); QML has animated it.
    Q_INVOKABLE void swipe(const QString& direction);
    // A leaving card has finished its flight.
    Q_INVOKABLE void finishLeaving(int cardIndex);

    void sync();

    // How long a card swiped from code may stay as a leaving row when QML does not end it.
    static constexpr int leavingTimeoutMs = 1000;

  private:
    struct Row {
        int cardIndex = 0;
        OutletObject* object = nullptr;
        QString leaving;
    };
    void removeRow(int row);
    void renumber();

    OutletObject* owner_;
    const kit::CardStackView* mirrored_ = nullptr;
    std::weak_ptr<kit::CardStackView> stack_;
    std::vector<Row> rows_;
    int swipedByUser_ = -1;
};

} // namespace shell
