/*
 * Turns raw device facts into the text that feedback mails carry. The getters fetch fresh facts
 * through `facts()`, which asks the replaceable source or else the real machine; the model name
 * alone is cached. The source and that cache share one mutex, and replacing the source clears the
 * cache.
 */
#include "Lumo/support/DeviceInformation.h"

#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/support/DeviceModelTable.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace lumo {

namespace {

struct FactsSlot {
    std::mutex mutex;
    std::function<DeviceFacts()> source;
    std::optional<std::string> modelName;
};

FactsSlot& slot() {
    static FactsSlot shared;
    return shared;
}

DeviceFacts facts() {
    // The source is copied under the lock and called after its release, because the mutex is not
    // recursive: a source that itself called `setFactsSource` would otherwise deadlock.
    std::function<DeviceFacts()> source;
    {
        std::lock_guard lock(slot().mutex);
        source = slot().source;
    }
    return source ? source() : DeviceFacts::current();
}

// For an unknown identifier the result views the caller's own text, so it must be copied before
// that text goes away, as `modelName` does within a single expression.
std::string_view tableName(std::string_view identifier) {
    for (const auto& model : deviceModelTable)
        if (model.identifier == identifier) return model.name;
    return identifier;
}

} // namespace

std::string DeviceInformation::modelName(std::string_view identifier,
                                         const std::optional<std::string>& simulatorModelIdentifier) {
    if (identifier == "i386" || identifier == "x86_64" || identifier == "arm64")
        return "Simulator " + std::string(tableName(simulatorModelIdentifier.value_or("iOS")));
    return std::string(tableName(identifier));
}

std::string DeviceInformation::deviceModelName() {
    {
        std::lock_guard lock(slot().mutex);
        if (slot().modelName) return *slot().modelName;
    }
    auto device = facts();
    std::string name;
    if (device.machineIdentifier) {
        name = modelName(*device.machineIdentifier, device.simulatorModelIdentifier);
    } else {
        // A desktop's identifier ("x86_64") would read as a simulator: name the system and the
        // machine instead.
        name = device.systemName;
        if (!device.machine.empty()) name += (name.empty() ? "" : " on ") + device.machine;
    }
    // The lock was free while the name was worked out, so another thread may have stored one
    // meanwhile. The first stored name wins and both callers return the same text.
    std::lock_guard lock(slot().mutex);
    if (!slot().modelName) slot().modelName = name;
    return *slot().modelName;
}

std::optional<std::string> DeviceInformation::languageCode(std::string_view language) {
    // Cuts at the first separator, then accepts two or three letters: "EN-us" gives "en", while
    // "C" is too short and "POSIX" too long.
    auto end = language.find_first_of("_-.@");
    auto code = language.substr(0, end == std::string_view::npos ? language.size() : end);
    if (code.size() < 2 || code.size() > 3) return std::nullopt;
    std::string lower;
    for (char c : code) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::string DeviceInformation::deviceLanguage() {
    auto device = facts();
    if (device.preferredLanguages.empty()) return "en";
    // Only the first preference counts: with "C" followed by "de" the result is "en".
    return languageCode(device.preferredLanguages.front()).value_or("en");
}

std::string DeviceInformation::appVersion() {
    auto device = facts();
    auto it = device.infoDictionary.find("CFBundleShortVersionString");
    if (it != device.infoDictionary.end() && it->is_string()) return it->get<std::string>();
    return ":warning:";
}

std::string DeviceInformation::systemVersion() {
    return facts().systemVersion;
}

std::string DeviceInformation::deviceIdentifier() {
    // The order matters for a stable id: the vendor's comes first, then the kept one, and a new
    // one is made and stored only when neither exists. An empty kept value counts as missing.
    if (auto vendor = facts().vendorIdentifier) return *vendor;
    auto& defaults = kit::UserDefaults::standard();
    if (auto kept = defaults.stringForKey(installIdentifierKey); kept && !kept->empty()) return *kept;
    auto made = kit::uuidString();
    defaults.setObject(made, installIdentifierKey);
    return made;
}

std::string DeviceInformation::informationBlock() {
    return "AppName: Lumo " + std::string("\nDeviceId: ") + deviceIdentifier() +
           "\nDeviceName: " + deviceModelName() + "\nOSVersion: " + systemVersion() +
           "\nAppVersion: " + appVersion() + "\nDevice Language: " + deviceLanguage() +
           "\nUnique ID: " + Backend::currentUid().value_or("");
}

void DeviceInformation::setFactsSource(std::function<DeviceFacts()> source) {
    std::lock_guard lock(slot().mutex);
    // Source and cached name change under the same lock, so no reader sees the new source beside
    // the old name.
    slot().source = std::move(source);
    slot().modelName.reset();
}

} // namespace lumo
