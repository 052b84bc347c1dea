/*
 * Looks each picture up once and keeps it in a process-wide map; the mutex covers both lookup and
 * creation, so simultaneous first requests get the same object.
 */
#include "Lumo/art/NamedPicture.h"

#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Log.h"

#include <map>
#include <mutex>

namespace lumo {

Picture NamedPicture::named(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, Picture> pictures;
    std::lock_guard lock(mutex);
    // A new name inserts a null slot, filled below. A missing file is kept as well, so it is
    // logged once.
    auto& slot = pictures[name];
    if (!slot) {
        auto picture = std::make_shared<NamedPicture>();
        picture->name = name;
        if (auto path = kit::namedImagePath(name))
            picture->file = *path;
        else
            kit::log("Missing picture in the application package: " + name);
        slot = picture;
    }
    return slot;
}

} // namespace lumo
