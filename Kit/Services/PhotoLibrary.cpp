#include "Kit/Services/PhotoLibrary.h"

#include <mutex>

namespace kit {

namespace {
std::mutex sharedMutex;
std::shared_ptr<PhotoLibrary>& sharedSlot() {
    static std::shared_ptr<PhotoLibrary> slot;
    return slot;
}
} // namespace

std::shared_ptr<PhotoLibrary> PhotoLibrary::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedSlot();
}

void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(library);
}

} // namespace kit
