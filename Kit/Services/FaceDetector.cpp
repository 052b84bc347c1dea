/*
 * Keeps the process-wide detector behind a mutex; shared() copies the pointer, null until
 * setShared() provides one, so a replaced detector lives while callers hold it.
 */
#include "Kit/Services/FaceDetector.h"

#include <mutex>

namespace kit {

namespace {
std::mutex sharedMutex;
std::shared_ptr<FaceDetector>& sharedSlot() {
    static std::shared_ptr<FaceDetector> slot;
    return slot;
}
} // namespace

std::shared_ptr<FaceDetector> FaceDetector::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedSlot();
}

void FaceDetector::setShared(std::shared_ptr<FaceDetector> detector) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(detector);
}

} // namespace kit
