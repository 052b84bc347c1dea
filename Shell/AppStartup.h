#pragma once

#include <memory>
#include <string>

namespace kit {
class Window;
}

namespace shell {

// What the window shows when the start itself goes wrong, instead of an app that silently ends.
struct AppStartup {
    // SIGTERM and SIGINT quit the app like closing its window, so the embedded server is stopped
    // gracefully rather than left to notice that its parent is gone. Call once the Qt app exists.
    static void quitOnTerminationSignals();
    // The backend could not be started: the window shows the reason and a button that quits.
    static void showStartupFailure(const std::shared_ptr<kit::Window>& window, const std::string& reason);
    // The embedded server found its store unreadable and started empty: the person is told once,
    // over whatever screen the launch has opened by then.
    static void tellServerDataWasSetAside(const std::shared_ptr<kit::Window>& window,
                                          const std::string& reason);

    static constexpr const char* failureTitle = "Lumo could not start";
    static constexpr const char* setAsideTitle = "Your saved data could not be read";
    static constexpr const char* setAsideMessage =
        "Lumo's data on this computer was damaged. It has been set aside and Lumo starts fresh.";
};

} // namespace shell
