/*
 * Counts launches in one process-wide instance and logs how many launch options came in, not their
 * keys or values.
 */
#include "Lumo/backend/AppEvents.h"

#include "Kit/Foundation/Log.h"

namespace lumo {

AppEvents& AppEvents::shared() {
    static AppEvents instance;
    return instance;
}

void AppEvents::applicationDidFinishLaunching(const std::map<std::string, std::string>& launchOptions) {
    ++launches_;
    kit::log("AppEvents: application launched with " + std::to_string(launchOptions.size()) + " option(s)");
}

} // namespace lumo
