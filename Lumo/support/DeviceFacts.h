#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// What the device says about itself, read once per question: the real machine's answers, or a
// test's.
struct DeviceFacts {
    // A phone's hardware identifier ("iPhone14,2"); none on a desktop, whose identifier ("x86_64")
    // names no model.
    std::optional<std::string> machineIdentifier;
    // The environment's "SIMULATOR_MODEL_IDENTIFIER", when set.
    std::optional<std::string> simulatorModelIdentifier;
    // The operating system's name and version ("Debian GNU/Linux 12 (bookworm)") and the machine
    // ("x86_64"): what a desktop reports instead of a model name.
    std::string systemName;
    std::string machine;
    // The system version as the platform reports it.
    std::string systemVersion;
    // The platform's per-vendor device id; none where there is no such thing.
    std::optional<std::string> vendorIdentifier;
    // The user's preferred languages, first preferred first ("en_GB.UTF-8", "pt-BR").
    std::vector<std::string> preferredLanguages;
    // The application's information dictionary ("CFBundleShortVersionString", ...).
    nlohmann::json infoDictionary = nlohmann::json::object();

    // This machine: uname, os-release, the locale environment and the bundle's "Info.json".
    [[nodiscard]] static DeviceFacts current();
};

} // namespace lumo
