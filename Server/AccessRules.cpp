/*
 * Decides from the caller's uid and a path whether documents, queries and stored objects may be
 * reached. Document decisions start from read: write narrows its answer, and query settles an
 * ownerField answer by looking at the query's condition. For a single document ownerField is not
 * final, and the caller has to finish the check with ownedBy.
 */
#include "Server/AccessRules.h"

namespace server {

namespace {

// Families where everything below the caller's own uid is the caller's.
bool isOwnerTree(const std::string& root) {
    return root == "userModels" || root == "videoModels" || root == "userMessages";
}

} // namespace

AccessRules::Rule AccessRules::read(const std::string& uid, const cloud::Path& path) {
    const auto& s = path.segments();
    if (uid.empty() || s.empty()) return Rule::deny;
    const std::string& root = s[0];
    // The bare collection is denied because it spans all users: for u1, userModels/u1 passes and
    // userModels does not.
    if (isOwnerTree(root)) return s.size() >= 2 && s[1] == uid ? Rule::allow : Rule::deny;
    if (root == "fcmTokens") return s.size() == 2 && s[1] == uid ? Rule::allow : Rule::deny;
    if (root == "userVideoId") return s.size() <= 2 ? Rule::ownerField : Rule::deny;
    if (root == "realisticAiCategories") return Rule::allow;
    return Rule::deny;
}

AccessRules::Rule AccessRules::write(const std::string& uid, const cloud::Path& document) {
    if (!document.isDocument()) return Rule::deny;
    const auto& s = document.segments();
    // Tested before read, which would allow it.
    if (s[0] == "realisticAiCategories") return Rule::deny;
    return read(uid, document);
}

bool AccessRules::query(const std::string& uid, const cloud::Query& query) {
    auto path = cloud::Path::parse(query.collection());
    if (!path || !path->isCollection()) return false;
    switch (read(uid, *path)) {
    case Rule::allow:
        return true;
    case Rule::deny:
        return false;
    case Rule::ownerField:
        break;
    }
    // Only collection-level reads reach here for userVideoId: the caller must ask for their own.
    const auto& where = query.where();
    return where && where->field == "userId" && where->value == cloud::Value(uid);
}

bool AccessRules::ownedBy(const std::string& uid, const cloud::DocumentSnapshot& document) {
    const cloud::Value& owner = document.field("userId");
    return owner.isString() && !uid.empty() && owner.asString() == uid;
}

bool AccessRules::storage(const std::string& uid, const cloud::Path& object) {
    // Something must follow the uid: u1/a.jpg passes, u1 alone does not.
    const auto& s = object.segments();
    return !uid.empty() && s.size() >= 2 && s[0] == uid;
}

} // namespace server
