/*
 * Turns an alignment into the string the shell reads, with "left" for a value outside the
 * enumeration.
 */
#include "Kit/UI/TextAlignment.h"

namespace kit {

const char* name(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::left:
        return "left";
    case TextAlignment::center:
        return "center";
    case TextAlignment::right:
        return "right";
    }
    return "left";
}

} // namespace kit
