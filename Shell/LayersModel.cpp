/*
 * Flattens the window's tree of view controllers into one list of rows for QML. rebuild has
 * collect walk the tree into a list of wanted layers, walks presented controllers after that, and
 * then edits the existing rows step by step until they match. A row that stays keeps its
 * ScreenObject, so whatever is bound to it survives the rebuild. layers_ holds the result between
 * calls, and syncScreens, topScreen and screenAt work on the rows of the last rebuild.
 */
#include "Shell/LayersModel.h"

#include "Kit/UI/AlertController.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/TabBarController.h"
#include "Kit/UI/Window.h"
#include "Shell/ScreenObject.h"

#include <QQmlEngine>
#include <algorithm>

namespace shell {

// What a container hands down to the controllers inside it. collect copies it for each child, so
// one sibling's flags never reach the next; the defaults are those of the window's root.
struct LayersModel::Context {
    QString kind = "screen";
    bool shown = true;
    bool tabRoot = false;
    bool underTabBar = false;
    bool canGoBack = false;
    QVariantMap sheet;
};

// The address alone does not identify a screen, since a new controller may be given the memory of
// a freed one. The weak pointer must therefore still be alive and lead to the same object; a row
// whose controller has died matches nothing.
bool LayersModel::Layer::sameAs(const Layer& other) const {
    return key == other.key && tabBarRow == other.tabBarRow && !screen.expired() &&
           screen.lock() == other.screen.lock();
}

LayersModel::LayersModel(LayoutLookup layoutUrl, QObject* parent)
    : QAbstractListModel(parent), layoutUrl_(std::move(layoutUrl)) {
    // Keeps QML's garbage collector from claiming the model; its lifetime stays with C++.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

LayersModel::~LayersModel() = default;

int LayersModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no rows beneath it.
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> LayersModel::roleNames() const {
    return {{ScreenRole, "screen"},
            {KindRole, "kind"},
            {ShownRole, "shown"},
            {LayoutUrlRole, "layoutUrl"},
            {UnderTabBarRole, "underTabBar"},
            {SheetRole, "sheet"},
            {CanGoBackRole, "canGoBack"}};
}

QVariant LayersModel::data(const QModelIndex& index, int role) const {
    // Turns away indexes that are invalid, have a parent, belong to another model or lie past the
    // end, so the row below is within layers_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& layer = layers_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ScreenRole:
        return QVariant::fromValue(layer.object);
    case KindRole:
        return layer.kind;
    case ShownRole:
        return layer.shown;
    case LayoutUrlRole:
        return layer.layoutUrl;
    case UnderTabBarRole:
        return layer.underTabBar;
    case SheetRole:
        return layer.sheet;
    case CanGoBackRole:
        return layer.canGoBack;
    default:
        return {};
    }
}

ScreenObject* LayersModel::screenAt(int row) const {
    if (row < 0 || row >= count()) return nullptr;
    return layers_[static_cast<std::size_t>(row)].object;
}

// Walks depth first and appends rows from bottom to top. A tab controller adds its tabs' rows and
// then its bar, a navigation stack adds only the rows of its screens, and any other controller
// adds one row for itself. Presented controllers are queued rather than entered, because they
// belong above everything this walk finds.
void LayersModel::collect(const std::shared_ptr<kit::ViewController>& screen, const Context& context,
                          std::vector<Layer>& out,
                          std::vector<std::pair<std::shared_ptr<kit::ViewController>, bool>>& presented) {
    if (auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(screen)) {
        const auto& all = tabs->viewControllers();
        for (std::size_t i = 0; i < all.size(); ++i) {
            Context inner = context;
            // Tabs that are not selected are walked too, with shown off, so their rows stay in the
            // model and switching tabs changes a role only.
            inner.shown = context.shown && i == tabs->selectedIndex();
            inner.tabRoot = true;
            collect(all[i], inner, out, presented);
        }
        // The bar shows while the selected tab shows its own root: deeper screens are full-screen flows.
        bool deeper = false;
        if (tabs->selectedIndex() < all.size())
            if (auto stack = std::dynamic_pointer_cast<kit::NavigationController>(all[tabs->selectedIndex()]))
                deeper = stack->viewControllers().size() > 1;
        Layer bar;
        bar.key = tabs.get();
        bar.tabBarRow = true;
        bar.screen = tabs;
        bar.kind = "tabBar";
        // A selected tab whose stack holds two screens turns this off, while the row itself stays.
        bar.shown = context.shown && !deeper && !all.empty();
        bar.sheet = context.sheet;
        out.push_back(std::move(bar));
    } else if (auto stack = std::dynamic_pointer_cast<kit::NavigationController>(screen)) {
        const auto& all = stack->viewControllers();
        for (std::size_t i = 0; i < all.size(); ++i) {
            Context inner = context;
            // Only the top of the stack shows: of three screens, the one with i = 2.
            inner.shown = context.shown && i + 1 == all.size();
            // The tab root mark goes to the first screen of the stack alone and is cleared for
            // whatever is nested deeper.
            inner.underTabBar = context.tabRoot && i == 0;
            inner.tabRoot = false;
            // The first screen has nothing beneath it to go back to.
            inner.canGoBack = i > 0 && stack->interactivePopGestureEnabled();
            collect(all[i], inner, out, presented);
        }
    } else if (screen->isViewLoaded()) {
        Layer layer;
        layer.key = screen.get();
        layer.screen = screen;
        layer.kind = context.kind;
        layer.shown = context.shown;
        // tabRoot is still set here when the screen sits in the tab directly, without a stack
        // between.
        layer.underTabBar = context.underTabBar || context.tabRoot;
        layer.canGoBack = context.canGoBack;
        layer.sheet = context.sheet;
        out.push_back(std::move(layer));
    }
    // Reached even when the controller gave no row of its own. The presented screen takes over its
    // presenter's shown state, so a sheet presented from a hidden tab is hidden as well.
    if (const auto& next = screen->presentedViewController()) presented.emplace_back(next, context.shown);
}

// Works in order: gather the wanted rows, remove those that went, then insert, move or update from
// the first row on. A null window, or one without a root, gives an empty list and so removes every
// row.
void LayersModel::rebuild(const std::shared_ptr<kit::Window>& window) {
    std::vector<Layer> wanted;
    std::vector<std::pair<std::shared_ptr<kit::ViewController>, bool>> presented;
    if (window && window->rootViewController())
        collect(window->rootViewController(), Context{}, wanted, presented);
    // Presented screens go above everything, each above its presenter; they may present in turn.
    for (std::size_t i = 0; i < presented.size(); ++i) {
        // A copy, not a reference: collect below may append to `presented`, and the vector may
        // then move its elements.
        auto [screen, shown] = presented[i];
        Context context;
        context.shown = shown;
        if (auto alert = std::dynamic_pointer_cast<kit::AlertController>(screen)) {
            context.kind = alert->preferredStyle() == kit::AlertStyle::actionSheet ? "actionSheet" : "alert";
        } else if (screen->sheetPresentation ||
                   screen->modalPresentationStyle == kit::ModalPresentationStyle::automatic ||
                   screen->modalPresentationStyle == kit::ModalPresentationStyle::pageSheet) {
            context.kind = "sheet";
            // Stays -1 when no detent has a height. Detents with no height, 600 and 300 end at
            // 300.
            double height = -1;
            double cornerRadius = 0;
            bool grabber = false;
            if (const auto& sheet = screen->sheetPresentation) {
                // A sheet opens at its smallest height.
                for (const auto& detent : sheet->detents)
                    if (detent.height && (height < 0 || *detent.height < height)) height = *detent.height;
                cornerRadius = sheet->preferredCornerRadius;
                grabber = sheet->prefersGrabberVisible;
            }
            context.sheet = {{"height", height},
                             {"cornerRadius", cornerRadius},
                             {"grabber", grabber},
                             {"dismissible", !screen->isModalInPresentation}};
        } else {
            context.kind = "modal";
        }
        // The context reaches every screen inside a presented container, so each screen of a stack
        // shown as a sheet has kind "sheet" and the same sheet values.
        collect(screen, context, wanted, presented);
    }
    for (auto& layer : wanted)
        if (!layer.tabBarRow) layer.layoutUrl = layoutUrl_(layer.screen.lock()->layoutName().c_str());

    // Compared at the end, so countChanged is emitted at most once, and not at all when as many
    // rows came as went.
    const int before = count();
    // Rows whose screen went.
    for (int row = count() - 1; row >= 0; --row) {
        // The loop runs from the last row down, so erasing a row does not shift those still to be
        // checked.
        const auto& old = layers_[static_cast<std::size_t>(row)];
        bool kept =
            std::any_of(wanted.begin(), wanted.end(), [&](const Layer& layer) { return layer.sameAs(old); });
        if (kept) continue;
        beginRemoveRows({}, row, row);
        // Deleted only once control is back in the event loop, as QML may still be using the
        // object. `old` refers into layers_, so this must come before the erase.
        old.object->deleteLater();
        layers_.erase(layers_.begin() + row);
        endRemoveRows();
    }
    // Rows that came, in place; rows whose order changed are moved.
    for (int row = 0; row < static_cast<int>(wanted.size()); ++row) {
        auto& want = wanted[static_cast<std::size_t>(row)];
        // Rows before `row` are already final, so the search starts there and a match can only
        // move up.
        auto found = std::find_if(layers_.begin() + row, layers_.end(),
                                  [&](const Layer& layer) { return layer.sameAs(want); });
        if (found == layers_.end()) {
            beginInsertRows({}, row, row);
            // Layers from collect carry no object; only a row that is new gets one made.
            want.object = new ScreenObject(want.screen.lock(), this);
            layers_.insert(layers_.begin() + row, want);
            endInsertRows();
            continue;
        }
        int at = static_cast<int>(found - layers_.begin());
        if (at != row) {
            // With rows A B C and C A B wanted, row 0 finds C at 2 and moves it up, after which A
            // and B are in place. Qt refuses a move of a row onto itself, hence the test above.
            beginMoveRows({}, at, at, {}, row);
            auto moving = *found;
            layers_.erase(found);
            layers_.insert(layers_.begin() + row, moving);
            endMoveRows();
        }
        auto& have = layers_[static_cast<std::size_t>(row)];
        // Only roles that differ are announced, so bindings to the others are not evaluated again.
        QList<int> roles;
        if (have.kind != want.kind) roles << KindRole;
        if (have.shown != want.shown) roles << ShownRole;
        if (have.underTabBar != want.underTabBar) roles << UnderTabBarRole;
        if (have.canGoBack != want.canGoBack) roles << CanGoBackRole;
        if (have.sheet != want.sheet) roles << SheetRole;
        if (have.layoutUrl != want.layoutUrl) roles << LayoutUrlRole;
        // The wanted layer's object is still null; without this the assignment below would lose
        // the row's ScreenObject.
        want.object = have.object;
        have = want;
        if (!roles.isEmpty()) emit dataChanged(index(row), index(row), roles);
    }
    for (const auto& layer : layers_)
        layer.object->refreshMeta();
    if (count() != before) emit countChanged();
}

void LayersModel::syncScreens() {
    for (const auto& layer : layers_)
        layer.object->sync();
}

// Searches from the last row, the topmost. Bar rows are passed over because a bar lies above its
// tabs' screens without being a screen itself.
ScreenObject* LayersModel::topScreen() const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (it->shown && !it->tabBarRow) return it->object;
    return nullptr;
}

QString LayersModel::nameOf(const ScreenObject& screen) {
    // Screens without a class of their own (the empty tab page) go by their layout.
    auto name = screen.className();
    return name == "ViewController" ? screen.layout() : name;
}

} // namespace shell
