/*
 * Keeps one Services value, created empty on first use and replaced whole by install().
 */
#include "Kit/Services/Services.h"

namespace kit {

namespace {
Services& slot() {
    static Services services;
    return services;
}
} // namespace

Services& Services::current() {
    return slot();
}

void Services::install(Services services) {
    slot() = std::move(services);
}

} // namespace kit
