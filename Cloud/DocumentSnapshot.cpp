/*
 * Field lookup that answers an absent key with one shared, static null.
 */
#include "Cloud/DocumentSnapshot.h"

namespace cloud {

const Value& DocumentSnapshot::field(const std::string& key) const {
    static const Value null;
    auto found = fields.find(key);
    return found == fields.end() ? null : found->second;
}

} // namespace cloud
