#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Path.h"
#include "Cloud/Query.h"

#include <string>

namespace server {

// Who may read and write what through the API. Server code (callables, jobs) is not subject to
// these rules: it writes through Documents directly.
class AccessRules {
  public:
    enum class Rule {
        allow,
        deny,
        // Allowed when the document's "userId" is the caller (checked on the stored document, and
        // for writes on the result too).
        ownerField,
    };

    // A document or a collection path.
    [[nodiscard]] static Rule read(const std::string& uid, const cloud::Path& path);
    [[nodiscard]] static Rule write(const std::string& uid, const cloud::Path& document);
    // A query or collection listener: `ownerField` collections need a condition "userId" == uid.
    [[nodiscard]] static bool query(const std::string& uid, const cloud::Query& query);
    [[nodiscard]] static bool ownedBy(const std::string& uid, const cloud::DocumentSnapshot& document);
    // Storage: only under the caller's own uid.
    [[nodiscard]] static bool storage(const std::string& uid, const cloud::Path& object);
};

} // namespace server
