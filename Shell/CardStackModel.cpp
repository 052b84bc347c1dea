/*
 * Mirrors a kit card stack as list rows for QML, each with a wrapper object for its card. sync()
 * compares the stack's visible cards with the rows: cards that went are removed, or marked as
 * leaving if code swiped them with animation, and new cards are appended. A swipe made through
 * swipe() is remembered by card index, so the next sync removes that card without animating it.
 * Leaving rows stay in the model until finishLeaving() takes them out, and are not counted in the
 * positions of the others.
 */
#include "Shell/CardStackModel.h"

#include "Kit/UI/CardStackView.h"
#include "Shell/OutletObject.h"
#include "Shell/SyncRequest.h"

#include <QPointer>
#include <QQmlEngine>
#include <algorithm>
#include <set>

namespace shell {

CardStackModel::CardStackModel(OutletObject* owner) : QAbstractListModel(owner), owner_(owner) {
    // Keeps the QML engine from ever garbage-collecting the model, which belongs to its owner.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    sync();
}

CardStackModel::~CardStackModel() = default;

int CardStackModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> CardStackModel::roleNames() const {
    return {{CardRole, "card"},
            {CardIndexRole, "cardIndex"},
            {PositionRole, "position"},
            {LeavingRole, "leaving"}};
}

QVariant CardStackModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case CardRole:
        return QVariant::fromValue(row.object);
    case CardIndexRole:
        return row.cardIndex;
    // Counts the staying rows above this one. With card 4 leaving and cards 5 and 6 behind it, the
    // positions are -1, 0 and 1, so card 5 is already on top while 4 flies away.
    case PositionRole: {
        if (!row.leaving.isEmpty()) return -1;
        int position = 0;
        for (const auto& other : rows_) {
            if (&other == &row) break;
            if (other.leaving.isEmpty()) ++position;
        }
        return position;
    }
    case LeavingRole:
        return row.leaving;
    default:
        return {};
    }
}

void CardStackModel::swipe(const QString& direction) {
    auto stack = stack_.lock();
    if (!stack) return;
    // Noted before the swipe, while the card is still the stack's top one.
    if (auto top = stack->topCardIndex()) swipedByUser_ = *top;
    stack->swipe(direction == "left" ? kit::SwipeDirection::left : kit::SwipeDirection::right, true);
    requestSync();
}

void CardStackModel::finishLeaving(int cardIndex) {
    // Only a leaving row matches, so a card that came back under the same index stays, and a
    // second call for the same card does nothing.
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (rows_[static_cast<std::size_t>(i)].cardIndex == cardIndex &&
            !rows_[static_cast<std::size_t>(i)].leaving.isEmpty()) {
            removeRow(i);
            return;
        }
}

void CardStackModel::removeRow(int row) {
    beginRemoveRows({}, row, row);
    rows_[static_cast<std::size_t>(row)].object->point(nullptr); // lists inside let go of their cells now
    rows_[static_cast<std::size_t>(row)].object->deleteLater();
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    renumber();
}

void CardStackModel::renumber() {
    // Positions are worked out from the other rows, so any change to the list can alter all of
    // them.
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {PositionRole});
}

void CardStackModel::sync() {
    auto stack = std::dynamic_pointer_cast<kit::CardStackView>(owner_->view());
    // The address alone could match a new stack allocated where a freed one was; the weak pointer
    // has expired in that case and forces the reset.
    if (stack.get() != mirrored_ || stack_.lock() != stack) {
        beginResetModel();
        for (auto& row : rows_) {
            row.object->point(nullptr);
            row.object->deleteLater();
        }
        rows_.clear();
        mirrored_ = stack.get();
        stack_ = stack;
        swipedByUser_ = -1;
        endResetModel();
    }
    if (!stack) return;
    auto cards = stack->visibleCards();
    std::set<int> shown;
    for (const auto& [index, card] : cards)
        shown.insert(index);

    const auto& props = stack->properties();
    int lastSwiped = -1;
    QString lastDirection;
    bool animated = false;
    // Without a recorded swipe, lastSwiped stays -1 and every card that went is removed at once.
    if (auto it = props.find("lastSwipe"); it != props.end() && it->is_object()) {
        lastSwiped = it->value("index", -1);
        lastDirection = QString::fromStdString(it->value("direction", std::string("left")));
        animated = it->value("animated", true);
    }

    // Cards that went: the one swiped from code flies away first; the others go at once.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        // Walks from the end, so that removing a row does not shift those still to be visited.
        auto& row = rows_[static_cast<std::size_t>(i)];
        if (shown.contains(row.cardIndex) || !row.leaving.isEmpty()) continue;
        // With rows 0, 1, 2 and only cards 1 and 2 still shown, an animated lastSwipe of 0 marks
        // row 0 as leaving. If swipedByUser_ is 0, the row is removed instead.
        if (row.cardIndex == lastSwiped && animated && row.cardIndex != swipedByUser_) {
            row.leaving = lastDirection;
            emit dataChanged(index(i), index(i));
            QPointer<CardStackModel> self(this);
            int cardIndex = row.cardIndex;
            // Takes the row out even if nothing else reports the flight as finished; if it has
            // already gone, the call finds nothing.
            QTimer::singleShot(leavingTimeoutMs, this, [self, cardIndex] {
                if (self) self->finishLeaving(cardIndex);
            });
        } else {
            removeRow(i);
        }
    }
    // The mark holds for one sync only, so a later swipe of the same index from code is animated
    // again.
    swipedByUser_ = -1;

    // Cards that came: beneath the others, in order.
    for (const auto& [cardIndex, card] : cards) {
        // A leaving row does not count as found: a card that returns while its old row still flies
        // away gets a new row.
        auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) {
            return row.cardIndex == cardIndex && row.leaving.isEmpty();
        });
        if (found != rows_.end()) {
            found->object->point(card, true);
            found->object->sync();
            continue;
        }
        int at = static_cast<int>(rows_.size());
        beginInsertRows({}, at, at);
        Row row;
        row.cardIndex = cardIndex;
        // The model is the wrapper's parent, so wrappers still in rows are destroyed with it.
        row.object = new OutletObject(QString::number(cardIndex), owner_->name(), this);
        // Held here too, so a card that has left the kit's stack can still fly away.
        row.object->point(card, true);
        rows_.push_back(row);
        endInsertRows();
    }
    renumber();
}

} // namespace shell
