#pragma once

#include <functional>
#include <string>

namespace kit {

// Opens addresses outside the app: the system settings page, web pages, mail links.
class URLOpener {
  public:
    virtual ~URLOpener() = default;
    // The address of this application's page in the system settings.
    static constexpr const char* settingsURL = "app-settings:";
    [[nodiscard]] virtual bool canOpen(const std::string& url) const = 0;
    // Completion gets whether it was opened.
    virtual void open(const std::string& url, std::function<void(bool)> completion = {}) = 0;
};

} // namespace kit
