/*
 * Supplies the selfie guidance as one fixed list of texts and picture names.
 */
#include "Lumo/headshot/HeadshotTypeItems.h"

namespace lumo {

const std::vector<HeadshotTypeItems>& HeadshotTypeItems::all() {
    // A function-local static is built on the first call, thread-safely, so the returned reference
    // stays valid until the program exits.
    static const std::vector<HeadshotTypeItems> items{
        {"Good photos",
         "close-up selfies, same subject, variety of\nbackgrounds, expressions and face angles.",
         "type_good_icon",
         {"type_good_1", "type_good_2", "type_good_3", "type_good_4"}},
        {"Bad photos",
         "Group pics, face small or not visible, sunglasses\nanimals.",
         "type_bad_icon",
         {"type_bad_1", "type_bad_2", "type_bad_3", "type_bad_4"}},
    };
    return items;
}

} // namespace lumo
