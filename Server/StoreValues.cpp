/*
 * Gives the stores a clock, decoding of stored JSON text, the user a job is for, and prefix
 * rewriting inside nested values. The functions share no state.
 */
#include "Server/StoreValues.h"

#include "Cloud/Json.h"

#include <chrono>

namespace server::storevalues {

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

cloud::Fields decodeFields(const std::string& text) {
    auto value = cloud::json::parseValue(text);
    return value ? value->asMap() : cloud::Fields{};
}

std::string ownerOf(const cloud::Value& payload) {
    const cloud::Value& uid = payload["uid"];
    return uid.isString() ? uid.asString() : std::string();
}

// Only values are rewritten, not map keys. With from "a/" and to "b/", "a/x" becomes "b/x" and
// "c/a/x" stays. An empty from matches every text.
bool rewritePrefix(cloud::Value& value, const std::string& from, const std::string& to) {
    if (value.isString()) {
        const std::string& text = value.asString();
        if (text.rfind(from, 0) != 0) return false;
        value = cloud::Value(to + text.substr(from.size()));
        return true;
    }
    bool changed = false;
    if (value.isList()) {
        cloud::Value::List list = value.asList();
        // The call stands before || so that it still runs for the items after the first changed
        // one.
        for (auto& item : list)
            changed = rewritePrefix(item, from, to) || changed;
        if (changed) value = cloud::Value(std::move(list));
    } else if (value.isMap()) {
        cloud::Value::Map map = value.asMap();
        for (auto& [key, item] : map)
            changed = rewritePrefix(item, from, to) || changed;
        if (changed) value = cloud::Value(std::move(map));
    }
    return changed;
}

} // namespace server::storevalues
