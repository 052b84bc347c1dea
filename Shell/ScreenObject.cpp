/*
 * Presents one kit view controller to QML: its view tree through a root OutletObject, and its
 * title, tab, alert and tab bar data as plain values. sync() passes on to the outlets, while
 * refreshMeta() reads the controller again and emits metaChanged once if some value differs. Taps
 * and swipes go the other way, to the controller, and then ask for a sync so the result shows
 * soon. The controller is held weakly, so each of these paths locks it first and does nothing to
 * it once it is gone.
 */
#include "Shell/ScreenObject.h"

#include "Kit/Foundation/Color.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/TabBarController.h"
#include "Shell/KitValue.h"
#include "Shell/OutletObject.h"
#include "Shell/SyncRequest.h"

#include <QQmlEngine>
#include <QUrl>

namespace shell {

namespace {

QString qmlColour(const kit::Color& color) {
    return toQml(color.hex()).toString();
}

// Gives an empty string both for an empty name and for a name that no picture is found for.
QString imageUrl(const std::string& name) {
    if (name.empty()) return {};
    auto path = kit::namedImagePath(name);
    return path ? QUrl::fromLocalFile(QString::fromStdString(*path)).toString() : QString();
}

const char* styleName(kit::AlertActionStyle style) {
    switch (style) {
    case kit::AlertActionStyle::cancel:
        return "cancel";
    case kit::AlertActionStyle::destructive:
        return "destructive";
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case kit::AlertActionStyle::defaultStyle:
        break;
    }
    return "default";
}

} // namespace

ScreenObject::ScreenObject(const std::shared_ptr<kit::ViewController>& screen, QObject* parent)
    : QObject(parent), screen_(screen), layout_(QString::fromStdString(screen->layoutName())),
      className_(QString::fromStdString(screen->className())) {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    root_ = new OutletObject(QString(), className_, this);
    // The outlet tree is pointed at the view before refreshMeta() runs, since that may look up an
    // overlay through root_.
    root_->point(screen->view().shared_from_this());
    refreshMeta();
}

ScreenObject::~ScreenObject() = default;

OutletObject* ScreenObject::outlet(const QString& path) {
    return root_->outlet(path);
}

OutletObject* ScreenObject::optionalOutlet(const QString& path) {
    return root_->optionalOutlet(path);
}

void ScreenObject::sync() {
    root_->sync();
}

void ScreenObject::refreshMeta() {
    auto screen = screen_.lock();
    if (!screen) return;
    bool changed = false;
    // Compares before storing, so an unchanged field causes no signal and QML bindings are not
    // evaluated again for nothing.
    auto update = [&changed](auto& field, auto value) {
        if (field == value) return;
        field = std::move(value);
        changed = true;
    };
    update(title_, QString::fromStdString(screen->title()));

    // The tab whose stack holds this screen.
    QString tabTitle;
    // Climbs with child one step behind parent, because the tab bar knows only its direct
    // children. For a screen inside a navigation controller inside a tab bar, the second step has
    // child at the navigation controller and parent at the tab bar, and the comparison below
    // matches there. The nearest tab bar ends the climb; with none the title stays empty.
    for (auto child = screen, parent = screen->parent(); parent; child = parent, parent = parent->parent()) {
        auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(parent);
        if (!tabs) continue;
        const auto& all = tabs->viewControllers();
        // Bounded by both lists, as there may be fewer items than controllers.
        for (std::size_t i = 0; i < all.size() && i < tabs->items().size(); ++i)
            if (all[i] == child) tabTitle = QString::fromStdString(tabs->items()[i].title);
        break;
    }
    update(tabTitle_, tabTitle);

    // Stays null when no direct child is a ProgressOverlay, which clears an overlay found earlier.
    // The first match wins.
    OutletObject* overlay = nullptr;
    for (const auto& [name, view] : screen->view().children())
        if (view && view->kind() == "ProgressOverlay") {
            overlay = root_->optionalOutlet(QString::fromStdString(name));
            break;
        }
    update(progressOverlay_, overlay);

    // Alert fields are touched only when the screen is an alert, and the tab fields below only
    // when it is a tab bar controller; for other screens they keep their initial values.
    if (auto alert = std::dynamic_pointer_cast<kit::AlertController>(screen)) {
        QVariantList actions;
        for (const auto& action : alert->actions())
            actions << QVariantMap{{"title", QString::fromStdString(action.title)},
                                   {"style", styleName(action.style)}};
        update(alert_, QVariantMap{{"title", QString::fromStdString(alert->alertTitle())},
                                   {"message", QString::fromStdString(alert->message())},
                                   {"actionSheet", alert->preferredStyle() == kit::AlertStyle::actionSheet},
                                   {"actions", actions}});
    }

    if (auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(screen)) {
        QVariantList items;
        for (const auto& item : tabs->items())
            items << QVariantMap{
                {"title", QString::fromStdString(item.title)},
                {"icon", imageUrl(item.imageName)},
                {"selectedIcon",
                 imageUrl(item.selectedImageName.empty() ? item.imageName : item.selectedImageName)}};
        update(tabs_, items);
        update(selectedTab_, static_cast<int>(tabs->selectedIndex()));
        const auto& look = tabs->appearance;
        update(appearance_, QVariantMap{{"tint", qmlColour(look.tintColor)},
                                        {"selectedImageTint", qmlColour(look.selectedImageTintColor)},
                                        {"unselectedTint", qmlColour(look.unselectedItemTintColor)},
                                        {"barTint", qmlColour(look.barTintColor)},
                                        {"translucent", look.translucent}});
    }
    if (changed) emit metaChanged();
}

void ScreenObject::tapAlertAction(int index) {
    // A negative index is dropped here, since the cast would turn -1 into the largest size_t.
    if (auto alert = std::dynamic_pointer_cast<kit::AlertController>(screen_.lock()); alert && index >= 0)
        alert->tapAction(static_cast<std::size_t>(index));
    requestSync();
}

void ScreenObject::tapTab(int index) {
    if (auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(screen_.lock()); tabs && index >= 0)
        tabs->tapTab(static_cast<std::size_t>(index));
    requestSync();
}

void ScreenObject::swipeDismiss() {
    // Climbs from the screen until it meets one that has a presenter or has no parent. For a
    // screen inside a presented navigation controller, where only the container reports a
    // presenter, the container is dismissed.
    auto target = screen_.lock();
    // The swipe acts on the presented screen, which may be the container of this one.
    while (target && !target->presentingViewController() && target->parent())
        target = target->parent();
    if (target) target->dismissBySwipe();
    requestSync();
}

void ScreenObject::swipeBack() {
    // Does nothing to a screen that is in no navigation controller, though the sync is still
    // requested.
    if (auto target = screen_.lock())
        if (auto navigation = target->navigationController()) navigation->swipeBack();
    requestSync();
}

void ScreenObject::endEditing() {
    if (auto target = screen_.lock()) target->endEditing();
    requestSync();
}

} // namespace shell
