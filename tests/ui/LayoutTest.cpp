// Every layout over its real screen, and every cell file over a real cell, offscreen: any QML
// warning, and any outlet a layout or cell names that the screen or cell lacks, fails the test.

#include "Kit/UI/CollectionView.h"
#include "Kit/UI/PhotoPickerViewController.h"
#include "Kit/UI/ScreenRegistry.h"
#include "Shell/OutletObject.h"
#include "tests/common/ScreenTest.h"
#include "tests/ui/ShellHarness.h"

#include <QDir>
#include <QQmlComponent>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {

using shell::testing::QmlWarnings;
using shell::testing::ShellHarness;

const QString sourceQml = QString(LUMO_SOURCE_DIR) + "/Shell/qml";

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
        QmlWarnings warnings;
        ShellHarness shell(window, queue);
        show(screen);
        shell.settle();
        // The loaded layout is the scope item whose page is this screen.
        *layoutRoot = nullptr;
        std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            auto page = item->property("page").value<QObject*>();
            if (item->property("isKitScope").toBool() && page &&
                page->property("className").toString() == QString::fromStdString(screen->className()))
                *layoutRoot = item;
            for (auto* child : item->childItems())
                look(child);
        };
        if (shell.window()) look(shell.window()->contentItem());
        found_ = *layoutRoot != nullptr;
        auto lines = warnings.take();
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

INSTANTIATE_TEST_SUITE_P(Shell, Layouts, ::testing::ValuesIn(qmlNamesIn("layouts")),
                         [](const auto& info) { return info.param; });

class Cells : public lumo::testing::ScreenTest {};

// A cell file per cell kind some screen's list (or a list inside a cell) registers, loaded over
// a cell of that kind.
TEST_F(Cells, EveryCellFileLoadsOverItsCellWithoutWarningsOrUnknownParts) {
    std::map<std::string, std::shared_ptr<kit::ReusableCell>> cells;
    std::vector<std::shared_ptr<kit::ViewController>> screens;
    for (const auto& layout : qmlNamesIn("layouts")) {
        auto screen = screenFor(layout);
        if (!screen) continue;
        screen->loadViewIfNeeded();
        queue->runUntilIdle();
        collectCellKinds(screen->view(), cells);
        screens.push_back(screen);
    }

    QmlWarnings warnings;
    ShellHarness shell(window, queue);
    ASSERT_TRUE(shell.window());
    for (const auto& name : qmlNamesIn("cells")) {
        if (name == "GenericCell") continue;
        SCOPED_TRACE(name);
        auto cell = cells.find(name);
        if (cell == cells.end()) {
            ADD_FAILURE() << "Shell/qml/cells/" << name
                          << ".qml matches no cell kind registered by a screen's list";
            continue;
        }
        shell::OutletObject holder("cell", "test", nullptr);
        holder.point(cell->second);
        QQmlComponent component(&shell.engine(),
                                QUrl(QString::fromLatin1(shell::ScreenBridge::moduleUrl) + "cells/" +
                                     QString::fromStdString(name) + ".qml"));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{"cell", QVariant::fromValue(static_cast<QObject*>(&holder))},
             {"width", 200},
             {"height", 200}}));
        ASSERT_TRUE(made) << component.errorString().toStdString();
        if (auto* item = qobject_cast<QQuickItem*>(made.get()))
            item->setParentItem(shell.window()->contentItem());
        shell.settle(2);
        auto lines = warnings.take();
        EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
    }
}

} // namespace
