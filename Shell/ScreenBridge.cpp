#include "Shell/ScreenBridge.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/UI/FontBook.h"
#include "Kit/UI/View.h"
#include "Shell/BitmapImageProvider.h"
#include "Shell/CardStackModel.h"
#include "Shell/CollectionModel.h"
#include "Shell/LayersModel.h"
#include "Shell/OutletObject.h"
#include "Shell/PictureItem.h"
#include "Shell/ScreenObject.h"
#include "Shell/SyncRequest.h"
#include "Shell/TapObserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>

// Generated with the module (no plugin: the library registers its own types).
void qml_register_types_LumoShell();

namespace shell {

namespace {
QPointer<ScreenBridge>& currentBridge() {
    static QPointer<ScreenBridge> bridge;
    return bridge;
}
// How often the bridge looks for changes: once per frame at 60 frames a second.
constexpr int frameMs = 16;
} // namespace

void requestSync() {
    if (auto* bridge = currentBridge().data()) bridge->requestSync();
}

ScreenBridge::ScreenBridge(std::shared_ptr<kit::Window> window, QObject* parent)
    : QObject(parent), window_(std::move(window)),
      layers_(new LayersModel([this](const QString& name) { return layoutUrl(name); }, this)) {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    currentBridge() = this;
    frameTimer_.setInterval(frameMs);
    connect(&frameTimer_, &QTimer::timeout, this, &ScreenBridge::refresh);
    frameTimer_.start();
    // The window coming back to the front is the app returning to the foreground.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        wasActive_ = app->applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            bool active = state == Qt::ApplicationActive;
            if (active && !wasActive_ && everActive_)
                kit::NotificationCenter::defaultCenter().post(
                    kit::applicationWillEnterForegroundNotification);
            if (active) everActive_ = true;
            wasActive_ = active;
            requestSync();
        });
        everActive_ = wasActive_;
    }
    refresh();
}

ScreenBridge::~ScreenBridge() {
    if (currentBridge() == this) currentBridge() = nullptr;
}

ScreenBridge* ScreenBridge::current() {
    return currentBridge().data();
}

ScreenBridge* ScreenBridge::create(QQmlEngine*, QJSEngine*) {
    auto* bridge = ScreenBridge::current();
    if (bridge) QQmlEngine::setObjectOwnership(bridge, QQmlEngine::CppOwnership);
    return bridge;
}

void ScreenBridge::registerQmlTypes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Video views play through QtMultimedia's FFmpeg backend: Debian's GStreamer backend needs
    // plugin packages we do not install, and fails hard without them.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Made by qt_add_qml_module from the QML_ELEMENT declarations; calling it also keeps the
    // module's registration in a program linked against the static library.
    qml_register_types_LumoShell();
}

void ScreenBridge::prepareEngine(QQmlEngine& engine) {
    registerQmlTypes();
    // Where qt_add_qml_module puts modules among the resources (later Qt looks there by itself).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The app's texts are set in Inter (shipped with the app's fonts) wherever a screen names none.
    if (QFontDatabase::hasFamily("Inter")) {
        QFont font("Inter");
        font.setPixelSize(17);
        QGuiApplication::setFont(font);
    }
    engine.addImageProvider("kitbitmap", new BitmapImageProvider);
}

void ScreenBridge::addLayoutFolder(const QString& folder) {
    layoutFolders_.prepend(folder);
}

QUrl ScreenBridge::findQml(const QString& subfolder, const QString& name, const QString& fallback) const {
    if (!name.isEmpty() && !name.contains('/') && !name.contains("..")) {
        for (const auto& folder : layoutFolders_) {
            auto path = QDir(folder).filePath(subfolder + "/" + name + ".qml");
            if (QFile::exists(path)) return QUrl::fromLocalFile(path);
        }
        const QString builtIn = QString::fromLatin1(moduleUrl) + subfolder + "/" + name + ".qml";
        if (QFile::exists(QUrl(builtIn).path().prepend(':'))) return QUrl(builtIn);
    }
    return QUrl(QString::fromLatin1(moduleUrl) + subfolder + "/" + fallback + ".qml");
}

QUrl ScreenBridge::layoutUrl(const QString& layoutName) const {
    return findQml("layouts", layoutName, "Generic");
}

QUrl ScreenBridge::cellUrl(const QString& reuseIdentifier) const {
    return findQml("cells", reuseIdentifier, "GenericCell");
}

QUrl ScreenBridge::resourceUrl(const QString& fileName) const {
    auto name = fileName.section('.', 0, -2).toStdString();
    auto extension = fileName.section('.', -1).toStdString();
    auto path = kit::Bundle::main().pathForResource(name, extension);
    return path ? QUrl::fromLocalFile(QString::fromStdString(path->string())) : QUrl();
}

QUrl ScreenBridge::fileUrl(const QString& path) const {
    if (path.isEmpty()) return {};
    // An address ("https://…", "file:///…") comes encoded and is taken as it is; anything else is a
    // path on disk, whose name may hold blanks, '#', '%' or '?' ("video_generating .mp4").
    static const QRegularExpression address("^[A-Za-z][A-Za-z0-9+.-]*://");
    if (address.match(path).hasMatch()) return QUrl(path);
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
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

int ScreenBridge::fontWeight(const QString& fontName) const {
    static const std::pair<const char*, int> weights[] = {
        {"thin", QFont::Thin},         {"ultralight", QFont::ExtraLight}, {"extralight", QFont::ExtraLight},
        {"light", QFont::Light},       {"regular", QFont::Normal},        {"medium", QFont::Medium},
        {"semibold", QFont::DemiBold}, {"demibold", QFont::DemiBold},     {"extrabold", QFont::ExtraBold},
        {"heavy", QFont::Black},       {"black", QFont::Black},           {"bold", QFont::Bold}};
    auto style = fontName.section('-', -1).toLower();
    if (!fontName.contains('-')) return QFont::Normal;
    for (const auto& [name, weight] : weights)
        if (style == QLatin1String(name)) return weight;
    return QFont::Normal;
}

void ScreenBridge::requestSync() {
    if (syncQueued_) return;
    syncQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ScreenBridge::refresh() {
    syncQueued_ = false;
    // Read before syncing: what the sync itself changes is looked at again next time.
    auto generation = kit::UIChanges::generation();
    if (generation == generation_) return;
    generation_ = generation;
    auto structure = kit::UIChanges::structureGeneration();
    if (structure != structure_) {
        structure_ = structure;
        layers_->rebuild(window_);
    }
    layers_->syncScreens();
    // The console says which screen is on top, so a reviewer or a test can follow the app.
    auto* top = layers_->topScreen();
    if (top != topScreen_) {
        topScreen_ = top;
        shownScreen_ = top ? LayersModel::nameOf(*top) : QString();
        if (top) kit::log("Showing " + shownScreen_.toStdString());
        emit shownScreenChanged();
    }
}

} // namespace shell
