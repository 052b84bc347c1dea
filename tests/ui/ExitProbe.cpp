// A window that lays out text and decodes pictures all the time, quit while decodes are running:
// by closing its window ("close") or by SIGTERM ("term"), and then ended as lumo ends. Prints
// "clean exit" when it got to the end of main; ExitTest runs it and looks for a crash after that.
//
// exit_probe close|term PICTURE_FOLDER
#include "Shell/AppShutdown.h"
#include "Shell/AppStartup.h"
#include "Shell/PictureItem.h"
#include "Shell/ScreenBridge.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// 120 tiles, each a picture whose address changes every turn (so each turn decodes anew) under a
// text whose words and size change every turn (so each turn lays text out anew).
const char* scene = R"(
import QtQuick
import QtQuick.Window
import LumoShell

Window {
    id: root
    width: 390; height: 844; visible: true
    property int turn: 0
    property string folder
    Timer { interval: 1; repeat: true; running: true; onTriggered: root.turn++ }
    Grid {
        columns: 10
        Repeater {
            model: 120
            Item {
                width: 39; height: 70
                KitPicture {
                    anchors.fill: parent
                    source: "file://" + root.folder + "/p" + (index % 12) + ".jpg?turn=" + root.turn
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Tile " + index + " turn " + root.turn + " — a prompt of some length ✓"
                    font.pixelSize: 8 + (index + root.turn) % 9
                    font.weight: ((index + root.turn) % 9 + 1) * 100
                    font.italic: (index + root.turn) % 2 === 0
                }
            }
        }
    }
}
)";

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: exit_probe close|term PICTURE_FOLDER\n");
        return 2;
    }
    const QString mode = argv[1];
    shell::AppStartup::quitOnTerminationSignals();
    shell::ScreenBridge::registerQmlTypes();

    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->setInitialProperties({{"folder", QDir(argv[2]).absolutePath()}});
    engine->loadData(scene);
    if (engine->rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());

    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&frames] { ++frames; });
    // Quit at the first moment, after a few frames, when pictures are being decoded.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (frames < 3 || shell::PictureItem::decodesInFlight() == 0) return;
        watch.stop();
        std::printf("quitting with %d decodes in flight\n", shell::PictureItem::decodesInFlight());
        std::fflush(stdout);
        if (mode == "close")
            window->close();
        else
            ::kill(::getpid(), SIGTERM);
    });
    watch.start(1);
    // However slow the machine, the probe ends.
    QTimer::singleShot(120000, &app, [] {
        std::printf("no decode was seen in flight\n");
        QCoreApplication::exit(3);
    });

    int code = app.exec();
    shell::finishBeforeApplicationEnds(engine);
    std::printf("clean exit\n");
    std::fflush(stdout);
    return code;
}
