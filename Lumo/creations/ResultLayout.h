#pragma once

#include <optional>
#include <string>

namespace lumo {

// How the result screen arranges itself for the way it was opened.
struct ResultLayout {
    // The share position deletes instead (My Arts).
    bool shareDeletes = false;
    bool hdHidden = false;
    // None: the HD button keeps the title it has.
    std::optional<std::string> hdTitle;
    // None: the recreate button is left as it is.
    std::optional<bool> recreateHidden;
    bool likeViewHidden = true;
    // The distance of the prompt area from the media.
    double promptTop = 10;
    bool showsVideo = false;

    friend bool operator==(const ResultLayout&, const ResultLayout&) = default;
};

} // namespace lumo
