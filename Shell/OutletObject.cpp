/*
 * Mirrors one kit view into properties QML can bind to and passes the user's actions back to that
 * view. point attaches the slot to a view; sync compares the view's revision stamps with those
 * last seen, rereads what changed and carries on into the child slots, the list and the cards. The
 * view is held weakly, so each use locks it first and copes with it being gone. Actions reach the
 * kit view first and then call requestSync, so that their effects come back to QML.
 */
#include "Shell/OutletObject.h"

#include "Kit/Foundation/Log.h"

#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/UI/ActivityIndicator.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/TextView.h"
#include "Kit/UI/View.h"
#include "Shell/CardStackModel.h"
#include "Shell/CollectionModel.h"
#include "Shell/KitValue.h"
#include "Shell/SyncRequest.h"

#include <QQmlEngine>

namespace shell {

OutletObject::OutletObject(QString name, QString owner, QObject* parent)
    : QObject(parent), name_(std::move(name)), owner_(std::move(owner)) {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

OutletObject::~OutletObject() = default;

std::shared_ptr<kit::View> OutletObject::view() const {
    return view_.lock();
}

// Names whose part is null are left out; an empty slot gives an empty list.
QStringList OutletObject::partNames() const {
    QStringList names;
    if (auto view = view_.lock())
        for (const auto& [name, part] : view->children())
            if (part) names << QString::fromStdString(name);
    return names;
}

// Made on first request and kept as a child of the slot, so the pointer never changes afterwards,
// as the CONSTANT property requires. Until then sync has no list to update.
CollectionModel* OutletObject::list() {
    if (!list_) list_ = new CollectionModel(this);
    return list_;
}

CardStackModel* OutletObject::cards() {
    if (!cards_) cards_ = new CardStackModel(this);
    return cards_;
}

// Takes one step and leaves the rest to the next slot: "a/b/c" finds "a" here and asks it for
// "b/c". An empty step, as in "a/", gives null.
OutletObject* OutletObject::outlet(const QString& path) {
    auto slash = path.indexOf('/');
    if (slash < 0) return child(path, true);
    auto* first = child(path.left(slash), true);
    return first ? first->outlet(path.mid(slash + 1)) : nullptr;
}

OutletObject* OutletObject::optionalOutlet(const QString& path) {
    auto slash = path.indexOf('/');
    if (slash < 0) return child(path, false);
    auto* first = child(path.left(slash), false);
    return first ? first->optionalOutlet(path.mid(slash + 1)) : nullptr;
}

// Gives a slot even when the view lacks the part. The slot is empty but remembered, and sync fills
// it if the part appears later, so QML can bind to it early. A name already in children_ returns
// before the warning is considered.
OutletObject* OutletObject::child(const QString& name, bool warn) {
    if (name.isEmpty()) return nullptr;
    auto it = children_.find(name);
    if (it != children_.end()) return *it;
    auto view = view_.lock();
    auto part = view ? view->child(name.toStdString()) : nullptr;
    // Without a view there is no telling whether the part is missing, so an empty slot does not
    // warn.
    if (view && !part && warn && !missing_.contains(name)) {
        missing_ << name;
        qWarning("%s has no outlet \"%s\" (its layout asks for it)", qPrintable(describe(*view)),
                 qPrintable(name));
    }
    auto* made = new OutletObject(name, owner_.isEmpty() ? name_ : owner_ + "/" + name_, this);
    made->point(part);
    children_.insert(name, made);
    return made;
}

QString OutletObject::describe(const kit::View& view) const {
    if (const auto* cell = dynamic_cast<const kit::ReusableCell*>(&view))
        return "The cell " + QString::fromStdString(cell->reuseIdentifier());
    if (name_.isEmpty()) return "The screen " + owner_;
    return "The outlet " + (owner_.isEmpty() ? name_ : owner_ + "/" + name_);
}

void OutletObject::point(const std::shared_ptr<kit::View>& view, bool keepAlive) {
    // Set on every call, even for the same view: pointing again without keepAlive gives up an
    // earlier hold.
    kept_ = keepAlive ? view : nullptr;
    // When the old view has died, lock() gives null and equals a null argument. raw_ is then still
    // set, which shows that old props remain to be cleared, so the call goes on.
    if (view_.lock() == view && (view || !raw_)) return;
    view_ = view;
    // Only compared with null, never followed, as the view may be gone.
    raw_ = view.get();
    fresh_ = true;
    if (!view) {
        // The child slots are emptied rather than deleted, because QML may still hold them.
        props_.clear();
        kind_.clear();
        for (auto* part : std::as_const(children_))
            part->point(nullptr);
        if (list_) list_->sync();
        if (cards_) cards_->sync();
        emit changed();
        return;
    }
    sync();
}

void OutletObject::refreshProps(const kit::View& view) {
    props_ = propertiesOf(view);
    kind_ = QString::fromStdString(view.kind());
    emit changed();
}

void OutletObject::sync() {
    auto view = view_.lock();
    if (!view) {
        if (raw_) point(nullptr);
        return;
    }
    // The tree stamp covers the view and what lies beneath it, so an unchanged one skips the whole
    // branch. A fresh slot ignores it, since the stamp kept is from the previous view.
    if (!fresh_ && view->treeRevision() == treeRevision_) return;
    treeRevision_ = view->treeRevision();
    if (fresh_ || view->revision() != revision_) {
        // The stamps are stored before refreshProps emits changed, so a handler that calls sync
        // again returns at once.
        fresh_ = false;
        revision_ = view->revision();
        refreshProps(*view);
        // Parts may have been replaced.
        for (auto it = children_.begin(); it != children_.end(); ++it)
            (*it)->point(view->child(it.key().toStdString()));
    }
    // Parts given a new view just above have already synced inside point and return early here.
    for (auto* part : std::as_const(children_))
        part->sync();
    if (list_) list_->sync();
    if (cards_) cards_->sync();
}

void OutletObject::tap() {
    if (auto view = view_.lock()) view->tap();
    requestSync();
}

void OutletObject::setText(const QString& text) {
    // The cast gives null both for a view that is gone and for one that is not a text view; either
    // way only the sync request remains.
    if (auto field = std::dynamic_pointer_cast<kit::TextView>(view_.lock()))
        field->userChangedText(text.toStdString());
    requestSync();
}

void OutletObject::beginEditing() {
    if (auto field = std::dynamic_pointer_cast<kit::TextView>(view_.lock())) field->beginEditing();
    // What the screen does as editing begins (clearing a placeholder it shows as text) is in the
    // field before the next key, which may already be queued behind the click: not a frame later.
    sync();
    // The sync above covers this slot and what is beneath it; the request is for everything else
    // the screen may have changed.
    requestSync();
}

void OutletObject::endEditing() {
    if (auto field = std::dynamic_pointer_cast<kit::TextView>(view_.lock())) field->endEditing();
    requestSync();
}

void OutletObject::chooseMenuAction(int index) {
    // The sign is checked before the cast, which would turn -1 into a huge index.
    if (auto button = std::dynamic_pointer_cast<kit::Button>(view_.lock()); button && index >= 0)
        button->chooseMenuAction(static_cast<std::size_t>(index));
    requestSync();
}

void OutletObject::pullToRefresh() {
    if (auto list = std::dynamic_pointer_cast<kit::CollectionView>(view_.lock()))
        if (list->refreshControl()) list->refreshControl()->pull();
    requestSync();
}

void OutletObject::reportSize(qreal width, qreal height) {
    if (auto view = view_.lock()) view->setSize({width, height});
}

void OutletObject::playedToEnd() {
    // The local pointer keeps the view alive while observers run, even if one of them drops it
    // from the screen.
    auto view = view_.lock();
    if (!view) return;
    kit::NotificationCenter::defaultCenter().post(kit::playerItemDidPlayToEndTimeNotification, view);
    requestSync();
}

void OutletObject::failedToPlay(const QString& reason, double retrySeconds) {
    auto view = view_.lock();
    if (!view) return;
    // Adding 0.5 before the cut rounds to the nearest second: 2.5 is logged as 3, 4.4 as 4.
    kit::log("Video could not play (" + reason.toStdString() + "); trying again in " +
             std::to_string(static_cast<int>(retrySeconds + 0.5)) + " s");
    kit::NotificationCenter::defaultCenter().post(kit::Notification{
        kit::playerItemFailedToPlayToEndTimeNotification, view, {{"error", reason.toStdString()}}});
    requestSync();
}

} // namespace shell
