/*
 * Turns the text of a request target into a path and query parameters, and an encoded path into a
 * checked cloud::Path. parseTarget leaves the path encoded because decodePath must see the real
 * slashes before it decodes. Malformed input gives nullopt throughout; nothing is repaired.
 */
#include "Server/UrlCoding.h"

#include "Server/JsonText.h"

#include "Kit/Foundation/URLCoding.h"

namespace server::url {

std::optional<std::string> decode(std::string_view text, bool plusIsSpace) {
    return kit::URLCoding::percentDecode(text, plusIsSpace);
}

std::optional<Target> parseTarget(std::string_view target) {
    if (target.empty() || target[0] != '/') return std::nullopt;
    Target out;
    auto question = target.find('?');
    out.path = std::string(target.substr(0, question));
    if (question == std::string_view::npos) return out;
    std::string_view query = target.substr(question + 1);
    // "b=1&&c&d=x=y" gives b "1", c "" and d "x=y": empty pairs are skipped, a missing "=" means
    // an empty value, and only the first "=" separates.
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        auto equals = pair.find('=');
        auto key = decode(pair.substr(0, equals), true);
        auto value =
            decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!key || !value) return std::nullopt;
        // Keys are compared after decoding, so "a=1&%61=2" counts as a repeat and is refused.
        if (!out.query.emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
    }
    return out;
}

std::optional<cloud::Path> decodePath(std::string_view encoded, std::string* error) {
    cloud::Path path;
    if (encoded.empty()) {
        if (error) *error = "empty path";
        return std::nullopt;
    }
    while (true) {
        auto slash = encoded.find('/');
        auto segment = decode(encoded.substr(0, slash));
        if (!segment) {
            if (error) *error = "malformed escape in path";
            return std::nullopt;
        }
        // A leading, trailing or doubled slash yields an empty segment, which gets the same check
        // as the others.
        if (!cloud::Path::isValidSegment(*segment, error)) return std::nullopt;
        if (!isValidUtf8(*segment)) {
            if (error) *error = "path is not UTF-8";
            return std::nullopt;
        }
        auto next = path.child(*segment);
        if (!next) {
            if (error) *error = "path too long";
            return std::nullopt;
        }
        path = std::move(*next);
        // The last segment has no slash after it; stopping here keeps slash + 1 from wrapping
        // round to 0.
        if (slash == std::string_view::npos) break;
        encoded.remove_prefix(slash + 1);
    }
    return path;
}

std::string encode(std::string_view text) {
    return kit::URLCoding::percentEncode(text);
}

std::string encodePath(std::string_view path) {
    return kit::URLCoding::percentEncodePath(path);
}

} // namespace server::url
