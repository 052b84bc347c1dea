#pragma once

#include "Kit/Services/Image.h"

#include <string>

namespace lumo {

// The outcome of the face test on one photo.
struct FaceCropResult {
    enum class Kind {
        success,      // exactly one face; `crop` holds it with its margin
        failure,      // the detector could not run; `error` says why
        notFound,     // no face, or the crop came out empty
        multipleFaces // two or more faces
    };

    Kind kind = Kind::notFound;
    kit::Image crop;
    std::string error;

    [[nodiscard]] static FaceCropResult success(kit::Image crop) {
        return {Kind::success, std::move(crop), {}};
    }
    [[nodiscard]] static FaceCropResult failure(std::string error) {
        return {Kind::failure, {}, std::move(error)};
    }
    [[nodiscard]] static FaceCropResult notFound() { return {Kind::notFound, {}, {}}; }
    [[nodiscard]] static FaceCropResult multipleFaces() { return {Kind::multipleFaces, {}, {}}; }
};

} // namespace lumo
