/*
 * Maps a layout name and scene identifier to a factory in one process-wide table, and builds a
 * screen by looking up the pair and calling its factory. A screen has to be registered before it
 * is asked for: an unknown pair gives null, which the typed lookup in the header turns into a
 * fatal stop.
 */
#include "Kit/UI/ScreenRegistry.h"

#include "Kit/Foundation/Log.h"

#include <cstdlib>

namespace kit {

ScreenRegistry& ScreenRegistry::shared() {
    static ScreenRegistry registry;
    return registry;
}

void ScreenRegistry::registerScreen(const std::string& layoutName, const std::string& sceneIdentifier,
                                    Factory factory) {
    // A second registration of the same pair replaces the first factory.
    factories_[{layoutName, sceneIdentifier}] = std::move(factory);
}

bool ScreenRegistry::contains(const std::string& layoutName, const std::string& sceneIdentifier) const {
    return factories_.count({layoutName, sceneIdentifier}) > 0;
}

std::vector<std::pair<std::string, std::string>> ScreenRegistry::names() const {
    std::vector<std::pair<std::string, std::string>> result;
    // The map sorts by layout, then scene, so registration order does not show in the result.
    for (const auto& [name, factory] : factories_)
        result.push_back(name);
    return result;
}

std::shared_ptr<ViewController> ScreenRegistry::instantiate(const std::string& layoutName,
                                                            const std::string& sceneIdentifier) const {
    auto it = factories_.find({layoutName, sceneIdentifier});
    if (it == factories_.end()) return nullptr;
    return it->second();
}

void ScreenRegistry::fatalMismatch(const std::string& layoutName, const std::string& sceneIdentifier) {
    fatalError("Kit/ScreenRegistry", "layout \"" + layoutName + "\" has no screen \"" + sceneIdentifier +
                                         "\" of the expected class");
}

} // namespace kit
