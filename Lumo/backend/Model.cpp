/*
 * Turns a stored document into a Model, copying field by field.
 */
#include "Lumo/backend/Model.h"

#include <algorithm>
#include <cctype>

namespace lumo {

Model modelFromDocument(const cloud::DocumentSnapshot& document) {
    Model model;
    model.id = document.id();
    model.gender = document.string("gender");
    // Lower-cased so "Female" and "female" compare equal; the unsigned char parameter matters
    // because tolower is undefined for negative values.
    std::transform(model.gender.begin(), model.gender.end(), model.gender.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    model.modelId = document.string("modelId");
    model.status = document.integer("status");
    model.imageUrls = document.stringList("imageUrls");
    return model;
}

} // namespace lumo
