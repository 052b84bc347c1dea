#pragma once

#include "Cloud/Path.h"
#include "Cloud/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cloud {

// One document as read: where it is, whether it exists, and its fields.
struct DocumentSnapshot {
    Path path;
    bool exists = false;
    Fields fields;

    // The document's id: the last segment of its path.
    [[nodiscard]] std::string id() const { return path.id(); }
    // A field, or null when absent.
    [[nodiscard]] const Value& field(const std::string& key) const;
    // Typed reads with the usual defaults (absent or another type: "", 0, false, empty list).
    [[nodiscard]] std::string string(const std::string& key) const { return field(key).asString(); }
    [[nodiscard]] std::int64_t integer(const std::string& key) const { return field(key).asInteger(); }
    [[nodiscard]] bool boolean(const std::string& key) const { return field(key).asBool(); }
    [[nodiscard]] std::vector<std::string> stringList(const std::string& key) const {
        return field(key).asStringList();
    }

    friend bool operator==(const DocumentSnapshot&, const DocumentSnapshot&) = default;
};

} // namespace cloud
