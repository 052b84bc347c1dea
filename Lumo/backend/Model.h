#pragma once

#include "Cloud/DocumentSnapshot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

// The user's face model as read from its document.
struct Model {
    std::string id;        // the model document's id
    std::string name;      // always empty in this system
    std::string gender;    // "gender", lower-cased; empty when absent
    std::string modelId;   // "modelId"; empty when absent or not text
    std::int64_t status{}; // "status"; 0 when absent or not an integer
    std::vector<std::string> imageUrls;

    friend bool operator==(const Model&, const Model&) = default;
};

// Builds the record field by field; a document is never rejected, wrong types read as defaults.
[[nodiscard]] Model modelFromDocument(const cloud::DocumentSnapshot& document);

} // namespace lumo
