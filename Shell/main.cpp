#include "Cloud/HttpCloud.h"
#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Services/Services.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/AppDelegate.h"
#include "Lumo/video/VideoGenerator.h"
#include "Shell/AppShutdown.h"
#include "Shell/AppStartup.h"
#include "Shell/ApplicationId.h"
#include "Shell/Automation.h"
#include "Shell/EmbeddedServer.h"
#include "Shell/QtMainQueue.h"
#include "Shell/QtServices.h"
#include "Shell/ScreenBridge.h"
#include "Shell/SingleInstance.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// --help and --version answer without a display, e.g. over ssh or for the man page.
bool onlyAsksForInformation(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer startup;
    startup.start();

    QCommandLineParser parser;
    parser.setApplicationDescription("Lumo: AI pictures and videos of and for you.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption dataOption("data", "Device data folder (default: the user's data folder).", "DIR");
    QCommandLineOption sizeOption("size", "Window size in points (default 390x844).", "WxH", "390x844");
    QCommandLineOption shotOption("screenshot", "Save the window as PNG, then quit.", "FILE");
    QCommandLineOption afterOption("screenshot-after", "Seconds before the screenshot (default 3).",
                                   "SECONDS", "3");
    QCommandLineOption firstFrameOption("quit-after-first-frame",
                                        "Print the time to the first frame and quit.");
    QCommandLineOption backendOption("backend", "Address of a running lumo-server (default: start one).",
                                     "URL");
    QCommandLineOption automationOption("automation",
                                        "Let a test drive the window over this local socket, "
                                        "which must lie in a folder only you can enter.",
                                        "SOCKET");
    QCommandLineOption serverArgumentsOption("server-arguments",
                                             "More options for the embedded lumo-server, separated by blanks "
                                             "(e.g. \"--training-seconds 2 --pack-seconds 2\").",
                                             "OPTIONS");
    parser.addOptions({dataOption, sizeOption, shotOption, afterOption, firstFrameOption, backendOption,
                       automationOption, serverArgumentsOption});
    if (onlyAsksForInformation(argc, argv)) {
        // Named "lumo" rather than by the path it was started with (the man page quotes the usage line).
        std::vector<char*> arguments(argv, argv + argc);
        char name[] = "lumo";
        arguments[0] = name;
        int count = argc;
        QCoreApplication information(count, arguments.data());
        QCoreApplication::setApplicationName("lumo");
        QCoreApplication::setApplicationVersion(LUMO_VERSION);
        parser.process(information); // prints and exits
        return 0;
    }

    shell::chooseMediaBackend();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("lumo");
    QGuiApplication::setApplicationVersion(LUMO_VERSION);
    // The window, its notifications and the single-instance socket carry the id the desktop entry
    // is installed under, so the desktop matches the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(shell::applicationId);
    parser.process(app);

    if (parser.isSet(dataOption)) kit::Paths::setDataDirectory(parser.value(dataOption).toStdString());
    auto sizeParts = parser.value(sizeOption).split('x');
    int width = 390, height = 844;
    if (sizeParts.size() == 2 && sizeParts[0].toInt() > 0 && sizeParts[1].toInt() > 0) {
        width = sizeParts[0].toInt();
        height = sizeParts[1].toInt();
    } else {
        std::fprintf(stderr, "lumo: --size wants WxH, e.g. 390x844\n");
        return 2;
    }

    // One app per data folder: a second start wakes the first one instead of running beside it.
    shell::SingleInstance instance(kit::Paths::dataDirectory());
    if (!instance.acquire()) {
        std::printf("lumo: %s\n", qPrintable(instance.handOver()));
        return 0;
    }

    shell::AppStartup::quitOnTerminationSignals();
    // Which copy of the resources this run uses (an installed one beside the program, or the build's).
    kit::log("Resources: " + kit::Bundle::main().resourcePath().string());
    kit::MainQueue::setMain(std::make_shared<shell::QtMainQueue>());
    // With the embedded server (or one on loopback) the app works without a network; a remote
    // backend is reachable when it answers.
    kit::Services::install(shell::makeDesktopServices(std::make_shared<shell::BackendReachability>(
        parser.isSet(backendOption) ? QUrl(parser.value(backendOption)) : QUrl())));
    shell::installPlatformPorts();

    auto window = std::make_shared<kit::Window>(kit::Size{double(width), double(height)});
    kit::Window::setKey(window);

    // The app starts once its backend answers; until then the window shows the launch picture.
    std::shared_ptr<cloud::Client> client;
    std::shared_ptr<lumo::AppDelegate> appDelegate;
    auto startApp = [&](const QString& baseURL) {
        client = std::make_shared<cloud::HttpCloud>(baseURL.toStdString());
        // Finished videos are announced to the server's own notification address.
        lumo::VideoGenerator::setWebhookUrl(baseURL.toStdString() + "/sendNotificationVideo");
        appDelegate = lumo::AppDelegate::start(client, window);
    };
    shell::EmbeddedServer server;
    QObject::connect(&server, &shell::EmbeddedServer::ready, &app, startApp);
    QObject::connect(&server, &shell::EmbeddedServer::failed, &app, [window](const QString& reason) {
        shell::AppStartup::showStartupFailure(window, reason.toStdString());
    });
    QObject::connect(&server, &shell::EmbeddedServer::recovered, &app, [window](const QString& reason) {
        shell::AppStartup::tellServerDataWasSetAside(window, reason.toStdString());
    });
    if (parser.isSet(backendOption)) {
        auto url = parser.value(backendOption);
        QTimer::singleShot(0, &app, [startApp, url] { startApp(url); });
    } else {
        auto serverData = QString::fromStdString((kit::Paths::dataDirectory() / "server").string());
        server.start(shell::EmbeddedServer::locateProgram(), serverData,
                     parser.value(serverArgumentsOption).split(' ', Qt::SkipEmptyParts));
    }

    shell::ScreenBridge bridge(window);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    shell::ScreenBridge::prepareEngine(*engine);
    engine->setInitialProperties({{"width", width}, {"height", height}});
    engine->load(QUrl(QString::fromLatin1(shell::ScreenBridge::moduleUrl) + "Main.qml"));
    if (engine->rootObjects().isEmpty()) return 1;
    auto* quickWindow = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    if (quickWindow)
        QObject::connect(&instance, &shell::SingleInstance::activationRequested, quickWindow, [quickWindow] {
            quickWindow->show();
            quickWindow->raise();
            quickWindow->requestActivate();
            kit::log("Another start on this data folder: window brought forward");
        });

    std::unique_ptr<shell::Automation> automation;
    if (parser.isSet(automationOption) && quickWindow) {
        automation = std::make_unique<shell::Automation>(quickWindow, &bridge);
        QString error;
        if (!automation->listen(parser.value(automationOption), &error)) {
            std::fprintf(stderr, "lumo: automation: %s\n", qPrintable(error));
            return 2;
        }
    }

    if (parser.isSet(firstFrameOption) && quickWindow) {
        QObject::connect(
            quickWindow, &QQuickWindow::frameSwapped, &app,
            [&] {
                std::printf("first frame after %lld ms\n", static_cast<long long>(startup.elapsed()));
                std::fflush(stdout);
                QTimer::singleShot(0, &app, &QGuiApplication::quit);
            },
            Qt::SingleShotConnection);
    }

    if (parser.isSet(shotOption) && quickWindow) {
        auto file = parser.value(shotOption);
        double after = parser.value(afterOption).toDouble();
        QTimer::singleShot(static_cast<int>(after * 1000), &app, [quickWindow, file] {
            auto image = quickWindow->grabWindow();
            if (!image.save(file, "PNG")) {
                std::fprintf(stderr, "lumo: cannot write %s\n", qPrintable(file));
                QGuiApplication::exit(1);
                return;
            }
            kit::log("Screenshot saved to " + file.toStdString());
            QGuiApplication::quit();
        });
    }
    int code = app.exec();
    // Screens and the client go before the queue that carries their work.
    window->setRootViewController(nullptr);
    kit::Window::setKey(nullptr);
    appDelegate.reset();
    client.reset();
    automation.reset();
    shell::finishBeforeApplicationEnds(engine);
    server.stop();
    return code;
}
