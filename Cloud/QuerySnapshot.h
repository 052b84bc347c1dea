#pragma once

#include "Cloud/DocumentSnapshot.h"

#include <vector>

namespace cloud {

// The documents a query or collection read returned, in query order.
struct QuerySnapshot {
    std::vector<DocumentSnapshot> documents;

    [[nodiscard]] bool empty() const { return documents.empty(); }
    [[nodiscard]] std::size_t size() const { return documents.size(); }

    friend bool operator==(const QuerySnapshot&, const QuerySnapshot&) = default;
};

} // namespace cloud
