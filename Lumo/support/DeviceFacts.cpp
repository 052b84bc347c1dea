/*
 * Gathers raw facts about the machine from `uname`, the os-release file, the environment and the
 * bundle's "Info.json". Each source may fail on its own: its fields then keep their empty defaults
 * and the rest are still filled.
 */
#include "Lumo/support/DeviceFacts.h"

#include "Kit/Foundation/Bundle.h"

#include <cstdlib>
#include <fstream>
#include <sys/utsname.h>

namespace lumo {

namespace {

// PRETTY_NAME of os-release, unquoted; empty when it cannot be read.
std::string operatingSystemName() {
    // The first file with the key wins, and the second is read only if the first yields no such
    // line.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            constexpr std::string_view key = "PRETTY_NAME=";
            if (line.rfind(key, 0) != 0) continue;
            auto value = line.substr(key.size());
            // Quotes go only as a matching pair, and the length test keeps a lone quote from
            // counting as both ends: "Debian" in quotes becomes Debian.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// The locale environment in the order the system consults it for messages.
std::vector<std::string> localeLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string all = list;
        std::size_t start = 0;
        // Splits at colons and skips empty parts: "de::en" gives "de" and "en". After the last
        // part `start` is one past the size, which ends the loop.
        while (start <= all.size()) {
            auto end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) languages.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) languages.emplace_back(value);
    return languages;
}

} // namespace

DeviceFacts DeviceFacts::current() {
    DeviceFacts facts;
    struct utsname system {};
    if (uname(&system) == 0) {
        facts.machine = system.machine;
        facts.systemVersion = std::string(system.sysname) + " " + system.release;
        facts.systemName = operatingSystemName();
        if (facts.systemName.empty()) facts.systemName = system.sysname;
    }
    if (const char* simulator = std::getenv("SIMULATOR_MODEL_IDENTIFIER"); simulator && *simulator)
        facts.simulatorModelIdentifier = simulator;
    facts.preferredLanguages = localeLanguages();
    if (auto info = kit::Bundle::main().pathForResource("Info", "json")) {
        std::ifstream in(*info);
        // With exceptions turned off, malformed text gives a discarded value that is not an
        // object, so the dictionary stays an empty object.
        auto json = nlohmann::json::parse(in, nullptr, false);
        if (json.is_object()) facts.infoDictionary = std::move(json);
    }
    return facts;
}

} // namespace lumo
