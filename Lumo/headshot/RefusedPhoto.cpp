/*
 * Turns the reason a photo was refused into its localized text.
 */
#include "Lumo/headshot/RefusedPhoto.h"

#include "Kit/Foundation/Localization.h"

namespace lumo {

std::string RefusedPhoto::reasonText(Reason reason) {
    switch (reason) {
    case Reason::noFace:
        return kit::localized("No face found");
    case Reason::multipleFaces:
        return kit::localized("More than one face");
    case Reason::unreadable:
        return kit::localized("Could not be read");
    case Reason::notUploaded:
        return kit::localized("Upload failed");
    }
    // Reached just for a value outside the enumerators; the cases above all return.
    return {};
}

} // namespace lumo
