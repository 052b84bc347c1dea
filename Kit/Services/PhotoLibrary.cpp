/*
 * Holds the shared photo library and the save methods a library inherits when it does not override
 * them. Those defaults store nothing and report failure through the main queue.
 */
#include "Kit/Services/PhotoLibrary.h"

#include "Kit/Dispatch/MainQueue.h"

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
    // Returns a copy of the pointer, so a caller's library stays alive even if setShared()
    // replaces it meanwhile. It is null until one is installed.
    return sharedSlot();
}

void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(library);
}

void PhotoLibrary::saveImage(const Image&, PhotoLibrarySaveCompletion completion) {
    MainQueue::main().async([completion] {
        // An empty completion is allowed; calling an empty std::function would throw.
        if (completion) completion(false, "This photo library cannot save pictures");
    });
}

void PhotoLibrary::saveVideo(const std::string&, PhotoLibrarySaveCompletion completion) {
    MainQueue::main().async([completion] {
        if (completion) completion(false, "This photo library cannot save videos");
    });
}

void PhotoLibrary::saveImageFile(const std::string&, PhotoLibrarySaveCompletion completion) {
    MainQueue::main().async([completion] {
        if (completion) completion(false, "This photo library cannot save picture files");
    });
}

} // namespace kit
