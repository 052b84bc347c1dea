#pragma once

#include "Kit/Services/URLOpener.h"

namespace shell {

// Web pages, mail links and files open in the desktop's default programs (the in-app browser of a
// phone becomes the default browser). The desktop has no settings page for one application: asked
// for it, the opener says so in the log and reports that nothing opened.
class DesktopURLOpener : public kit::URLOpener {
  public:
    // Addresses of the kinds a desktop opens: http, https, mailto and file.
    [[nodiscard]] bool canOpen(const std::string& url) const override;
    // The completion runs on the main queue.
    void open(const std::string& url, std::function<void(bool)> completion) override;

    static constexpr const char* settingsPageMissing =
        "Lumo's settings page: the desktop has none; Lumo may use the Pictures folder and show "
        "notifications (preferences \"PhotoLibraryAuthorization\" and \"NotificationAuthorization\" "
        "decide otherwise)";
};

} // namespace shell
