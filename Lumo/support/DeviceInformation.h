#pragma once

#include "Lumo/support/DeviceFacts.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The device details both feedback paths append to their mail.
class DeviceInformation {
  public:
    // The model's name, worked out once per run (the first time it is asked for) and kept.
    [[nodiscard]] static std::string deviceModelName();
    // The language code of the first preferred language; "en" when there is none.
    [[nodiscard]] static std::string deviceLanguage();
    // The information dictionary's "CFBundleShortVersionString" when it is text, else ":warning:".
    [[nodiscard]] static std::string appVersion();
    [[nodiscard]] static std::string systemVersion();
    // The vendor's device id; without one, an id made once per install and kept in the preferences.
    [[nodiscard]] static std::string deviceIdentifier();

    // "AppName: Lumo \nDeviceId: …\nDeviceName: …\nOSVersion: …\nAppVersion: …\nDevice Language: …
    // \nUnique ID: " + the signed-in user's id (empty without one).
    [[nodiscard]] static std::string informationBlock();

    // A phone's model name from its hardware identifier. The simulator identifiers give
    // "Simulator " + the model of `simulatorModelIdentifier` (of "iOS" without it); an identifier
    // the table does not know is its own name.
    [[nodiscard]] static std::string modelName(std::string_view identifier,
                                               const std::optional<std::string>& simulatorModelIdentifier);
    // "en_GB.UTF-8" → "en", "pt-BR" → "pt"; none for "C", "POSIX" or anything without one.
    [[nodiscard]] static std::optional<std::string> languageCode(std::string_view language);

    static constexpr const char* installIdentifierKey = "deviceInstallIdentifier";

    // Where the facts come from (tests); none puts back this machine's. Forgets the kept model name.
    static void setFactsSource(std::function<DeviceFacts()> source);
};

} // namespace lumo
