/*
 * Links the process's start and end to the Qt event loop: termination signals become an ordinary
 * quit, and two kinds of startup trouble become alerts in the window. The signal handler writes
 * one byte to a socket pair, and a notifier on the other end makes the event loop quit. A failed
 * start replaces the window's root with a plain screen under the alert. The notice about set-aside
 * data polls with a timer until the launch has left its splash screen.
 */
#include "Shell/AppStartup.h"

#include "Kit/Foundation/Log.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Window.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace shell {

namespace {

// The launch decides within a few seconds; a notice shown before that would be taken down with
// the launch screen when onboarding becomes the window's root.
constexpr int settleCheckMilliseconds = 250;
constexpr int settleLimitMilliseconds = 30000;
constexpr int settleAfterRouteMilliseconds = 500;

// Goes by the class name of the top controller; a window without one counts as still launching.
bool launchHasRouted(const kit::Window& window) {
    auto top = window.topViewController();
    return top && top->className() != "SplashViewController";
}

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    (void)!::write(signalPipe[1], &byte, 1);
}

} // namespace

void AppStartup::quitOnTerminationSignals() {
    // The descriptor doubles as the mark that the handlers are installed, so a second call changes
    // nothing.
    if (signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        (void)!::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    // Installed after the pair and its notifier exist, so the handler cannot run while signalPipe
    // still holds -1.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void AppStartup::showStartupFailure(const std::shared_ptr<kit::Window>& window, const std::string& reason) {
    std::fprintf(stderr, "lumo: %s\n", reason.c_str());
    kit::log(std::string("Lumo could not start: ") + reason);
    if (!window) return;
    auto screen = std::make_shared<kit::ViewController>("Generic");
    screen->setTitle(failureTitle);
    window->setRootViewController(screen);
    auto alert = std::make_shared<kit::AlertController>(failureTitle, reason, kit::AlertStyle::alert);
    // Exit code 3 lets whoever started the process tell this end from an ordinary quit, which
    // returns 0.
    alert->addAction(
        {"Quit", kit::AlertActionStyle::cancel, [](const kit::AlertAction&) { QCoreApplication::exit(3); }});
    screen->present(alert, false);
}

void AppStartup::tellServerDataWasSetAside(const std::shared_ptr<kit::Window>& window,
                                           const std::string& reason) {
    kit::log("Server data was set aside, the person is told once: " + reason);
    if (!window) return;
    // The counters live on the heap because the callback must keep them from tick to tick after
    // this function has returned.
    auto waited = std::make_shared<int>(0);
    auto routedFor = std::make_shared<int>(0);
    auto timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(settleCheckMilliseconds);
    QObject::connect(
        timer, &QTimer::timeout, timer,
        [timer, waited, routedFor, weak = std::weak_ptr<kit::Window>(window)] {
            // Each tick adds 250 ms, and a tick that finds the splash screen sets routedFor back
            // to 0. The notice therefore needs two routed ticks in a row (500 ms), or 30000 ms of
            // waiting in total, after which it is shown over whatever is on top.
            auto window = weak.lock();
            *waited += settleCheckMilliseconds;
            *routedFor = window && launchHasRouted(*window) ? *routedFor + settleCheckMilliseconds : 0;
            // The first screen shows for a moment before the notice comes over it.
            if (window && *routedFor < settleAfterRouteMilliseconds && *waited < settleLimitMilliseconds)
                return;
            // A window that has gone also gets this far, so the timer ends with it instead of
            // ticking on.
            timer->deleteLater();
            timer->stop();
            if (!window) return;
            auto top = window->topViewController();
            if (!top) return;
            auto alert = std::make_shared<kit::AlertController>(setAsideTitle, setAsideMessage,
                                                                kit::AlertStyle::alert);
            // Held weakly, since a shared pointer inside the alert's own action could keep the
            // alert alive through itself.
            std::weak_ptr<kit::AlertController> shown = alert;
            alert->addAction({"OK", kit::AlertActionStyle::cancel, [shown](const kit::AlertAction&) {
                                  if (auto a = shown.lock()) a->dismiss(true);
                              }});
            top->present(alert, true);
        });
    timer->start();
}

} // namespace shell
