/*
 * Looks up display text in a single table merged from JSON files on the first lookup. One mutex
 * covers loading and reading, so threads arriving together wait for one load. Reloading only drops
 * the table; the next lookup rebuilds it.
 */
#include "Kit/Foundation/Localization.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

namespace kit {

namespace {
std::mutex tableMutex;
std::optional<std::unordered_map<std::string, std::string>> table;

std::unordered_map<std::string, std::string> loadTable() {
    // Every module keeps its own table file under "strings/"; together they form one table.
    std::unordered_map<std::string, std::string> result;
    std::error_code error;
    // A missing folder sets the error and gives no entries, leaving an empty table in which each
    // key shows itself.
    for (const auto& entry :
         std::filesystem::directory_iterator(Bundle::main().resourcePath() / "strings", error)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        auto json = nlohmann::json::parse(in, nullptr, false);
        if (!json.is_object()) {
            log("Strings table is not readable: " + entry.path().string());
            continue;
        }
        // emplace keeps the first text for a repeated key, and directory order is unspecified, so
        // keys should be unique across files.
        for (auto& [key, value] : json.items())
            if (value.is_string()) result.emplace(key, value.get<std::string>());
    }
    return result;
}
} // namespace

std::string localized(const std::string& key) {
    std::lock_guard lock(tableMutex);
    if (!table) table = loadTable();
    auto it = table->find(key);
    return it == table->end() ? key : it->second;
}

void reloadLocalization() {
    std::lock_guard lock(tableMutex);
    table.reset();
}

} // namespace kit
