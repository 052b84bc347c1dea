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
#include "Shell/LaunchOptions.h"
#include "Shell/QtMainQueue.h"
#include "Shell/QtServices.h"
#include "Shell/ScreenBridge.h"
#include "Shell/SingleInstance.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[]) {
    QElapsedTimer startup;
    startup.start();

    shell::LaunchOptionsParser launch;
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    if (shell::onlyAsksForInformation(commandLine)) {
        // --help and --version answer without a display (over ssh, for the man page), named "lumo"
        // rather than by the path it was started with (the man page quotes the usage line).
        std::vector<char*> arguments(argv, argv + argc);
        char name[] = "lumo";
        arguments[0] = name;
        int count = argc;
        QCoreApplication information(count, arguments.data());
        QCoreApplication::setApplicationName("lumo");
        QCoreApplication::setApplicationVersion(LUMO_VERSION);
        launch.parser().process(information); // prints and exits
        return 0;
    }
    QString problem;
    const auto options = launch.parse(commandLine, problem);
    if (!options) {
        std::fprintf(stderr, "lumo: %s\n", qPrintable(problem));
        return 2;
    }

    shell::chooseMediaBackend();
    shell::chooseRenderLoop();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("lumo");
    QGuiApplication::setApplicationVersion(LUMO_VERSION);
    // The window, its notifications and the single-instance socket carry the id the desktop entry
    // is installed under, so the desktop matches the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(shell::applicationId);

    if (options->dataFolder) kit::Paths::setDataDirectory(options->dataFolder->toStdString());
    const int width = options->width, height = options->height;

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
    kit::Services::install(shell::makeDesktopServices(
        std::make_shared<shell::BackendReachability>(options->backend ? QUrl(*options->backend) : QUrl())));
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
    if (options->backend) {
        auto url = *options->backend;
        QTimer::singleShot(0, &app, [startApp, url] { startApp(url); });
    } else {
        auto serverData = QString::fromStdString((kit::Paths::dataDirectory() / "server").string());
        server.start(shell::EmbeddedServer::locateProgram(), serverData, options->serverArguments);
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
    if (options->automationSocket && quickWindow) {
        automation = std::make_unique<shell::Automation>(quickWindow, &bridge);
        QString error;
        if (!automation->listen(*options->automationSocket, &error)) {
            std::fprintf(stderr, "lumo: automation: %s\n", qPrintable(error));
            return 2;
        }
    }

    if (options->quitAfterFirstFrame && quickWindow) {
        QObject::connect(
            quickWindow, &QQuickWindow::frameSwapped, &app,
            [&] {
                std::printf("first frame after %lld ms\n", static_cast<long long>(startup.elapsed()));
                std::fflush(stdout);
                QTimer::singleShot(0, &app, &QGuiApplication::quit);
            },
            Qt::SingleShotConnection);
    }

    if (options->screenshot && quickWindow) {
        auto file = *options->screenshot;
        double after = options->screenshotAfterSeconds;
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
