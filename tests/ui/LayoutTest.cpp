// Every layout over its real screen, and every cell file over a real cell, offscreen: any QML
// warning, and any outlet a layout or cell names that the screen or cell lacks, fails the test.

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Color.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/PhotoPickerViewController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Shell/OutletObject.h"
#include "Shell/Theme.h"
#include "tests/common/ScreenTest.h"
#include "tests/ui/ShellHarness.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using shell::testing::QmlWarnings;
using shell::testing::ShellHarness;

// Holds the shell's QML sources against the kit's screens, cells and colour catalogue. The file
// names in the source folders drive the checks: each layout becomes a test of its own, shown
// through the real shell over a matching screen, and each cell file is loaded over a cell taken
// from some screen's list. QmlWarnings gathers what the engine complains of, which is how an
// outlet with no counterpart comes to light. The theme tests compare Theme's properties with
// colors.json in both directions and then search the QML text for colour literals.
const QString sourceQml = QString(LUMO_SOURCE_DIR) + "/Shell/qml";

// Names come sorted and without their extension: chopping 4 characters turns "EmptyTab.qml" into
// "EmptyTab".
std::vector<std::string> qmlNamesIn(const QString& folder) {
    std::vector<std::string> names;
    for (const auto& file : QDir(sourceQml + "/" + folder).entryList({"*.qml"}, QDir::Files, QDir::Name))
        names.push_back(file.chopped(4).toStdString());
    return names;
}

// The screens the shell shows that no feature registers.
std::shared_ptr<kit::ViewController> shellScreen(const std::string& layout) {
    if (layout == "EmptyTab" || layout == "Generic") return std::make_shared<kit::ViewController>(layout);
    if (layout == "PhotoPicker")
        return std::make_shared<kit::PhotoPickerViewController>(kit::PhotoPickerConfiguration{});
    return nullptr;
}

// A new screen whose shell layout is `layout`, from the registry or the shell's own.
std::shared_ptr<kit::ViewController> screenFor(const std::string& layout) {
    auto& registry = kit::ScreenRegistry::shared();
    // Several registered pairs can lead to one layout name, so a pair is instantiated only when
    // its name matches, and the screen made must itself report that layout. The first that does is
    // used; failing that, the shell's own screens are tried, and null means nobody owns the
    // layout.
    for (const auto& [layoutName, scene] : registry.names()) {
        if (kit::ScreenName{layoutName, scene}.shellLayout() != layout) continue;
        if (auto screen = registry.instantiate(layoutName, scene); screen && screen->layoutName() == layout)
            return screen;
    }
    return shellScreen(layout);
}

// Every list in a view tree, lists inside cells of those lists included (their cells are made).
void collectCellKinds(kit::View& root, std::map<std::string, std::shared_ptr<kit::ReusableCell>>& cells) {
    root.forEachInTree([&](kit::View& view) {
        auto* list = dynamic_cast<kit::CollectionView*>(&view);
        if (!list) return;
        for (const auto& identifier : list->registeredCellIdentifiers()) {
            // One cell per identifier is enough. The cell is also stored before the recursion
            // below, so a list that registers its own kind inside its cells doesn't recurse
            // forever.
            if (cells.contains(identifier)) continue;
            auto cell = list->dequeueReusableCell(identifier, {0, 0});
            cells[identifier] = cell;
            collectCellKinds(*cell, cells);
        }
    });
}

class Layouts : public lumo::testing::ScreenTest, public ::testing::WithParamInterface<std::string> {
  protected:
    // Shows `screen` in the window through the real shell; answers the warnings it caused.
    QStringList showThroughShell(const std::shared_ptr<kit::ViewController>& screen,
                                 QQuickItem** layoutRoot) {
        // Made before the harness, so warnings raised while the shell starts and loads the layout
        // are caught as well.
        QmlWarnings warnings;
        ShellHarness shell(window, queue);
        show(screen);
        shell.settle();
        // The loaded layout is the scope item whose page is this screen.
        *layoutRoot = nullptr;
        // Walks the whole item tree without stopping at a match, so the last matching item wins. A
        // std::function is used because the lambda has to call itself.
        std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            auto page = item->property("page").value<QObject*>();
            if (item->property("isKitScope").toBool() && page &&
                page->property("className").toString() == QString::fromStdString(screen->className()))
                *layoutRoot = item;
            for (auto* child : item->childItems())
                look(child);
        };
        if (shell.window()) look(shell.window()->contentItem());
        // The test reads this flag after the call, when the harness, local to this method, has
        // already gone.
        found_ = *layoutRoot != nullptr;
        auto lines = warnings.take();
        // Warnings are taken once before the screen is removed and again after, so those caused by
        // tearing the layout down fail the test too.
        window->setRootViewController(nullptr);
        shell.settle(2);
        return lines + warnings.take();
    }
    bool found_ = false;
};

TEST_P(Layouts, LoadOverTheirScreenWithoutWarningsOrUnknownOutlets) {
    const auto& layout = GetParam();
    auto screen = screenFor(layout);
    ASSERT_TRUE(screen)
        << "Shell/qml/layouts/" << layout
        << ".qml has no screen: register the screen whose layout it is (or name the file after it)";
    QQuickItem* root = nullptr;
    auto warnings = showThroughShell(screen, &root);
    EXPECT_TRUE(found_) << "the layout " << layout << " did not load";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

// The layout's name becomes the test's suffix. GoogleTest takes only letters, digits and
// underscores there, and no duplicates, so layout files have to be named accordingly.
INSTANTIATE_TEST_SUITE_P(Shell, Layouts, ::testing::ValuesIn(qmlNamesIn("layouts")),
                         [](const auto& info) { return info.param; });

class Cells : public lumo::testing::ScreenTest {};

// A cell file per cell kind some screen's list (or a list inside a cell) registers, loaded over
// a cell of that kind.
TEST_F(Cells, EveryCellFileLoadsOverItsCellWithoutWarningsOrUnknownParts) {
    std::map<std::string, std::shared_ptr<kit::ReusableCell>> cells;
    // Keeps the screens alive until the test ends, so the cells are loaded while the lists and
    // controllers they came from still exist.
    std::vector<std::shared_ptr<kit::ViewController>> screens;
    for (const auto& layout : qmlNamesIn("layouts")) {
        auto screen = screenFor(layout);
        // A layout without a screen is skipped here because the Layouts test already fails for it.
        if (!screen) continue;
        // The view has to be loaded and the queued work finished before collecting, as lists
        // register their cells while a screen sets itself up.
        screen->loadViewIfNeeded();
        queue->runUntilIdle();
        collectCellKinds(screen->view(), cells);
        screens.push_back(screen);
    }

    QmlWarnings warnings;
    ShellHarness shell(window, queue);
    ASSERT_TRUE(shell.window());
    for (const auto& name : qmlNamesIn("cells")) {
        // Passed over before the lookup, so no list needs to register a kind of this name.
        if (name == "GenericCell") continue;
        SCOPED_TRACE(name);
        auto cell = cells.find(name);
        if (cell == cells.end()) {
            // Records the failure and moves on, so one unmatched file doesn't hide the results of
            // the others.
            ADD_FAILURE() << "Shell/qml/cells/" << name
                          << ".qml matches no cell kind registered by a screen's list";
            continue;
        }
        // Declared before `made`, so it is destroyed after the QML object whose "cell" property
        // points at it.
        shell::OutletObject holder("cell", "test", nullptr);
        holder.point(cell->second);
        // The name comes from the source folder but the file is loaded from the module's address,
        // so a cell file that can't be loaded from there fails the check on `made`.
        QQmlComponent component(&shell.engine(), QUrl(QString::fromLatin1(shell::ScreenBridge::moduleUrl) +
                                                      "cells/" + QString::fromStdString(name) + ".qml"));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{"cell", QVariant::fromValue(static_cast<QObject*>(&holder))},
             {"width", 200},
             {"height", 200}}));
        ASSERT_TRUE(made) << component.errorString().toStdString();
        // This sets only the visual parent, which puts the item in the window's scene. The
        // unique_ptr still owns it and removes it at the end of the turn.
        if (auto* item = qobject_cast<QQuickItem*>(made.get()))
            item->setParentItem(shell.window()->contentItem());
        shell.settle(2);
        auto lines = warnings.take();
        EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
    }
}

// The theme is the colour catalogue: each of its names, with its colour, and nothing else.
TEST(Theme, HoldsEveryCatalogueColourUnderItsNameAndNoOther) {
    std::ifstream in(kit::Bundle::main().resourcePath() / "colors.json");
    ASSERT_TRUE(in);
    const auto catalogue = nlohmann::json::parse(in);
    shell::Theme theme;
    std::set<std::string> themed;
    const QMetaObject& meta = shell::Theme::staticMetaObject;
    // Starting at propertyOffset leaves out what Theme inherits, such as QObject's objectName,
    // which is no colour.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        themed.insert(meta.property(i).name());
    for (const auto& [name, value] : catalogue.items()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(themed.contains(name)) << "colors.json names a colour the theme lacks";
        const auto expected = kit::Color::fromHex(value.get<std::string>());
        ASSERT_TRUE(expected);
        const auto colour = theme.property(name.c_str()).value<QColor>();
        EXPECT_EQ(colour, QColor::fromRgbF(float(expected->red), float(expected->green),
                                           float(expected->blue), float(expected->alpha))
                              .toRgb());
        // Checks opacity by itself in 8 bits: an alpha of 0.5 gives 127.5, which rounds to 128.
        EXPECT_EQ(colour.alpha(), qRound(expected->alpha * 255));
    }
    for (const auto& name : themed)
        EXPECT_TRUE(catalogue.contains(name)) << name << ": a theme colour colors.json does not name";
}

// Colours come from the theme: no QML file of the shell writes one of its own ("transparent",
// which is no colour, aside).
TEST(Theme, NoShellQmlFileWritesAColourOfItsOwn) {
    // Matches a quoted word of letters and digits, with an optional leading #, so both "red" and
    // "#1a2b3c" are caught while text with spaces or punctuation is not. QColor then decides
    // whether the word is a colour, so any quoted word that happens to be a colour name fails,
    // whatever it is used for.
    static const QRegularExpression literal(QStringLiteral(R"re(["']([#A-Za-z][0-9A-Za-z]*)["'])re"));
    int files = 0;
    for (QDirIterator it(sourceQml, {"*.qml", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        int lineNumber = 0;
        for (const auto& line : QString::fromUtf8(file.readAll()).split('\n')) {
            ++lineNumber;
            for (auto match = literal.globalMatch(line); match.hasNext();) {
                const QString text = match.next().captured(1);
                if (text != "transparent" && QColor::isValidColorName(text))
                    ADD_FAILURE() << path.toStdString() << ":" << lineNumber << ": colour "
                                  << text.toStdString() << " (name it in colors.json and write Theme.<name>)";
            }
        }
    }
    // If the folder were wrong or empty the loop would find nothing and pass, so a minimum number
    // of files has to have been read.
    EXPECT_GT(files, 50);
}

} // namespace
