#include "Server/UrlCoding.h"

#include "Server/JsonText.h"

namespace server::url {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Target> parseTarget(std::string_view target) {
    if (target.empty() || target[0] != '/') return std::nullopt;
    Target out;
    auto question = target.find('?');
    out.path = std::string(target.substr(0, question));
    if (question == std::string_view::npos) return out;
    std::string_view query = target.substr(question + 1);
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
        if (slash == std::string_view::npos) break;
        encoded.remove_prefix(slash + 1);
    }
    return path;
}

std::string encode(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xf];
        }
    }
    return out;
}

std::string encodePath(std::string_view path) {
    std::string out;
    while (true) {
        auto slash = path.find('/');
        out += encode(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        out += '/';
        path.remove_prefix(slash + 1);
    }
    return out;
}

} // namespace server::url
