#include "Shell/ScreenBridge.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/FontBook.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/TabBarController.h"
#include "Kit/UI/TextView.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>

namespace shell {

namespace {

// Kit writes colours as "#RRGGBBAA"; QML reads "#AARRGGBB".
void qmlColours(nlohmann::json& json) {
    if (json.is_string()) {
        const auto& text = json.get_ref<const std::string&>();
        if (text.size() == 9 && text[0] == '#' &&
            text.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string::npos)
            json = "#" + text.substr(7, 2) + text.substr(1, 6);
    } else if (json.is_structured()) {
        for (auto& child : json)
            qmlColours(child);
    }
}

QVariant toVariant(nlohmann::json json) {
    qmlColours(json);
    return QJsonDocument::fromJson(QByteArray::fromStdString(nlohmann::json{{"v", json}}.dump()))
        .toVariant()
        .toMap()
        .value("v");
}

QString idOf(const void* pointer) {
    return QString::number(reinterpret_cast<quintptr>(pointer), 16);
}

QString hex(const kit::Color& color) {
    // QML reads "#AARRGGBB".
    auto text = QString::fromStdString(color.hex());
    return "#" + text.mid(7, 2) + text.mid(1, 6);
}

// Every cell of a list, made for the window (a stopgap until lists are mirrored row by row).
nlohmann::json itemsOf(kit::CollectionView& list) {
    nlohmann::json sections = nlohmann::json::array();
    int sectionCount = list.numberOfSections();
    for (int section = 0; section < sectionCount; ++section) {
        nlohmann::json items = nlohmann::json::array();
        int count = list.numberOfItems(section);
        for (int item = 0; item < count; ++item) {
            auto cell = list.cellForItem({section, item});
            nlohmann::json entry = cell ? cell->snapshot() : nlohmann::json::object();
            entry["section"] = section;
            entry["item"] = item;
            if (auto size = list.sizeForItem({section, item})) {
                entry["width"] = size->width;
                entry["height"] = size->height;
            }
            items.push_back(std::move(entry));
        }
        sections.push_back(std::move(items));
    }
    return sections;
}

nlohmann::json outletsOf(kit::ViewController& screen) {
    nlohmann::json outlets = nlohmann::json::object();
    for (const auto& [name, view] : screen.view().children()) {
        if (!view) continue;
        auto entry = view->snapshot();
        if (auto list = std::dynamic_pointer_cast<kit::CollectionView>(view)) entry["items"] = itemsOf(*list);
        outlets[name] = std::move(entry);
    }
    return outlets;
}

} // namespace

ScreenBridge::ScreenBridge(std::shared_ptr<kit::Window> window, QObject* parent)
    : QObject(parent), window_(std::move(window)) {
    // Screens change state on the main queue; look once per frame whether anything changed.
    poll_.setInterval(16);
    connect(&poll_, &QTimer::timeout, this, [this] { refresh(); });
    poll_.start();
    refresh(true);
}

QString ScreenBridge::layoutUrl(const QString& layoutName) const {
    if (!layoutName.isEmpty() && QFile::exists(":/qml/layouts/" + layoutName + ".qml"))
        return "qrc:/qml/layouts/" + layoutName + ".qml";
    return "qrc:/qml/layouts/Generic.qml";
}

QString ScreenBridge::resourcePath(const QString& fileName) const {
    auto name = fileName.section('.', 0, -2).toStdString();
    auto extension = fileName.section('.', -1).toStdString();
    auto path = kit::Bundle::main().pathForResource(name, extension);
    return path ? QString::fromStdString(path->string()) : QString();
}

QString ScreenBridge::fontFamily(const QString& fontName) {
    if (auto it = fontFamilies_.find(fontName); it != fontFamilies_.end()) return *it;
    QString family;
    auto& book = kit::FontBook::shared();
    auto file = book.fileForFont(fontName.toStdString());
    // Faces that screens name directly are found among the resources by name.
    if (!file) {
        if (auto path = kit::Bundle::main().pathForResource(fontName.toStdString(), "otf"))
            if (book.registerFontFile(*path)) file = path;
    }
    if (file) {
        int id = QFontDatabase::addApplicationFont(QString::fromStdString(file->string()));
        auto families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) family = families.first();
    }
    fontFamilies_.insert(fontName, family);
    return family;
}

void ScreenBridge::refresh(bool force) {
    auto generation = kit::UIChanges::generation();
    if (!force && generation == generation_) return;
    generation_ = generation;
    screens_.clear();
    containers_.clear();
    QVariantList layers;
    if (window_ && window_->rootViewController()) addLayers(window_->rootViewController(), "root", layers);
    layers_ = layers;
    // The console says which screen is on top, so a reviewer or a test can follow the app.
    QString top = layers.isEmpty() ? QString() : layers.last().toMap().value("className").toString();
    if (top != shownScreen_) {
        shownScreen_ = top;
        if (!top.isEmpty()) kit::log("Showing " + top.toStdString());
    }
    // Reading the cells may itself have marked changes; they are in this picture already.
    generation_ = kit::UIChanges::generation();
    emit layersChanged();
}

void ScreenBridge::addLayers(const std::shared_ptr<kit::ViewController>& start, const QString& kind,
                             QVariantList& out) {
    QVariantMap layer;
    std::vector<std::shared_ptr<kit::ViewController>> chain{start};
    auto current = start;
    QVariant tabBar;
    bool navigationBarHidden = true;
    bool canGoBack = false;
    while (true) {
        if (auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(current)) {
            QVariantList titles;
            for (const auto& item : tabs->items())
                titles << QString::fromStdString(item.title);
            containers_.insert(idOf(tabs.get()), tabs);
            tabBar = QVariantMap{{"id", idOf(tabs.get())},
                                 {"titles", titles},
                                 {"selected", static_cast<int>(tabs->selectedIndex())},
                                 {"tint", hex(tabs->appearance.tintColor)},
                                 {"selectedImageTint", hex(tabs->appearance.selectedImageTintColor)},
                                 {"unselectedTint", hex(tabs->appearance.unselectedItemTintColor)},
                                 {"barTint", hex(tabs->appearance.barTintColor)}};
            auto children = tabs->visibleChildren();
            if (children.empty()) break;
            current = children.front();
        } else if (auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(current)) {
            navigationBarHidden = navigation->isNavigationBarHidden();
            canGoBack =
                navigation->viewControllers().size() > 1 && navigation->interactivePopGestureEnabled();
            auto top = navigation->topViewController();
            if (!top) break;
            current = top;
        } else {
            break;
        }
        chain.push_back(current);
    }
    auto id = idOf(current.get());
    screens_.insert(id, current);
    layer["id"] = id;
    layer["kind"] = kind;
    layer["layout"] = QString::fromStdString(current->layoutName());
    layer["className"] = QString::fromStdString(current->className());
    layer["title"] = QString::fromStdString(current->title());
    layer["tabBar"] = tabBar;
    layer["navigationBarHidden"] = navigationBarHidden;
    layer["canGoBack"] = canGoBack;
    if (auto alert = std::dynamic_pointer_cast<kit::AlertController>(current)) {
        QVariantList actions;
        for (const auto& action : alert->actions())
            actions << QVariantMap{{"title", QString::fromStdString(action.title)},
                                   {"style", static_cast<int>(action.style)}};
        layer["alert"] = QVariantMap{{"title", QString::fromStdString(alert->alertTitle())},
                                     {"message", QString::fromStdString(alert->message())},
                                     {"actionSheet", alert->preferredStyle() == kit::AlertStyle::actionSheet},
                                     {"actions", actions}};
    } else {
        layer["outlets"] = toVariant(outletsOf(*current));
    }
    if (const auto& sheet = start->sheetPresentation) {
        double height = -1; // the large detent
        for (const auto& detent : sheet->detents)
            if (detent.height) height = *detent.height;
        layer["sheetHeight"] = height;
        layer["sheetCornerRadius"] = sheet->preferredCornerRadius;
        layer["grabber"] = sheet->prefersGrabberVisible;
    }
    out << layer;

    // What the chain presents goes on top, nearest the content first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (const auto& presented = (*it)->presentedViewController()) {
            QString nextKind = "modal";
            if (std::dynamic_pointer_cast<kit::AlertController>(presented))
                nextKind = "alert";
            else if (presented->sheetPresentation)
                nextKind = "sheet";
            else if (presented->modalPresentationStyle == kit::ModalPresentationStyle::automatic ||
                     presented->modalPresentationStyle == kit::ModalPresentationStyle::pageSheet)
                nextKind = "sheet";
            addLayers(presented, nextKind, out);
            break;
        }
    }
}

std::shared_ptr<kit::ViewController> ScreenBridge::screen(const QString& layerId) const {
    auto it = screens_.find(layerId);
    return it == screens_.end() ? nullptr : it->lock();
}

std::shared_ptr<kit::View> ScreenBridge::outletOf(const QString& layerId, const QString& outlet) const {
    auto target = screen(layerId);
    return target ? target->outletNamed(outlet.toStdString()) : nullptr;
}

void ScreenBridge::tap(const QString& layerId, const QString& outlet) {
    if (auto view = outletOf(layerId, outlet)) view->tap();
}

void ScreenBridge::tapInCell(const QString& layerId, const QString& outlet, int section, int item,
                             const QString& part) {
    auto list = std::dynamic_pointer_cast<kit::CollectionView>(outletOf(layerId, outlet));
    if (!list) return;
    if (auto cell = list->cellForItem({section, item}))
        if (auto view = cell->child(part.toStdString())) view->tap();
}

void ScreenBridge::setText(const QString& layerId, const QString& outlet, const QString& text) {
    if (auto field = std::dynamic_pointer_cast<kit::TextView>(outletOf(layerId, outlet)))
        field->userChangedText(text.toStdString());
}

void ScreenBridge::endEditing(const QString& layerId, const QString& outlet) {
    if (auto field = std::dynamic_pointer_cast<kit::TextView>(outletOf(layerId, outlet))) field->endEditing();
}

void ScreenBridge::selectItem(const QString& layerId, const QString& outlet, int section, int item) {
    if (auto list = std::dynamic_pointer_cast<kit::CollectionView>(outletOf(layerId, outlet)))
        list->selectItem({section, item});
}

void ScreenBridge::chooseMenuAction(const QString& layerId, const QString& outlet, int index) {
    if (auto button = std::dynamic_pointer_cast<kit::Button>(outletOf(layerId, outlet)))
        button->chooseMenuAction(static_cast<std::size_t>(index));
}

void ScreenBridge::pullToRefresh(const QString& layerId, const QString& outlet) {
    if (auto list = std::dynamic_pointer_cast<kit::CollectionView>(outletOf(layerId, outlet)))
        if (list->refreshControl()) list->refreshControl()->pull();
}

void ScreenBridge::reportSize(const QString& layerId, const QString& outlet, double width, double height) {
    if (auto view = outletOf(layerId, outlet)) view->setSize({width, height});
}

void ScreenBridge::tapTab(const QString& layerId, int index) {
    auto it = containers_.find(layerId);
    if (it == containers_.end()) return;
    if (auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(it->lock()))
        tabs->tapTab(static_cast<std::size_t>(index));
}

void ScreenBridge::tapAlertAction(const QString& layerId, int index) {
    if (auto alert = std::dynamic_pointer_cast<kit::AlertController>(screen(layerId)))
        alert->tapAction(static_cast<std::size_t>(index));
}

void ScreenBridge::swipeDismiss(const QString& layerId) {
    auto target = screen(layerId);
    // The swipe acts on the presented screen, which may be the container of this content.
    while (target && !target->presentingViewController() && target->parent())
        target = target->parent();
    if (target) target->dismissBySwipe();
}

void ScreenBridge::swipeBack(const QString& layerId) {
    if (auto target = screen(layerId))
        if (auto navigation = target->navigationController()) navigation->swipeBack();
}

} // namespace shell
