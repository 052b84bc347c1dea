/*
 * Holds the one deletion object of the process; a single mutex guards both reading and replacing
 * it, and callers get their own owning copy of the pointer.
 */
#include "Lumo/support/MyDataDeletion.h"

#include <mutex>

namespace lumo {

namespace {
std::mutex deletionMutex;
std::shared_ptr<MyDataDeletion>& deletionSlot() {
    static std::shared_ptr<MyDataDeletion> slot;
    return slot;
}
} // namespace

std::shared_ptr<MyDataDeletion> MyDataDeletion::shared() {
    std::lock_guard lock(deletionMutex);
    return deletionSlot();
}

void MyDataDeletion::setShared(std::shared_ptr<MyDataDeletion> deletion) {
    std::lock_guard lock(deletionMutex);
    deletionSlot() = std::move(deletion);
}

} // namespace lumo
