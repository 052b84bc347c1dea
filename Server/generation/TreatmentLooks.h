#pragma once

// Inside the generation library only: an offline renderer's table from treatment (Cloud/ArtStyle.h)
// to the function that draws it, checked at compile time against the styles table.
#include "Cloud/ArtStyle.h"

#include <cstddef>

namespace server {

template <typename Look> struct TreatmentLook {
    cloud::ArtTreatment treatment;
    Look look;
};

template <typename Look, std::size_t N>
constexpr bool hasLook(const TreatmentLook<Look> (&looks)[N], cloud::ArtTreatment treatment) {
    for (const auto& entry : looks)
        if (entry.treatment == treatment) return true;
    return false;
}

// True when the plain look and every style's treatment are there: put it in a static_assert.
template <typename Look, std::size_t N>
constexpr bool coversEveryStyle(const TreatmentLook<Look> (&looks)[N]) {
    for (const auto& style : cloud::artStyles)
        if (!hasLook(looks, style.treatment)) return false;
    return hasLook(looks, cloud::ArtTreatment::none);
}

// The treatment's look; the first entry's for a treatment the table lacks, which
// coversEveryStyle rules out for every treatment a style names.
template <typename Look, std::size_t N>
Look lookFor(const TreatmentLook<Look> (&looks)[N], cloud::ArtTreatment treatment) {
    for (const auto& entry : looks)
        if (entry.treatment == treatment) return entry.look;
    return looks[0].look;
}

} // namespace server
