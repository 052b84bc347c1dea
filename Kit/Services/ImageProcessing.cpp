/*
 * Keeps the process-wide image processor behind a mutex; callers share ownership, so work begun on
 * one instance can finish after setShared() installs another.
 */
#include "Kit/Services/ImageProcessing.h"

#include <mutex>

namespace kit {

namespace {
std::mutex sharedMutex;
std::shared_ptr<ImageProcessing>& sharedSlot() {
    static std::shared_ptr<ImageProcessing> slot;
    return slot;
}
} // namespace

std::shared_ptr<ImageProcessing> ImageProcessing::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedSlot();
}

void ImageProcessing::setShared(std::shared_ptr<ImageProcessing> processing) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(processing);
}

} // namespace kit
