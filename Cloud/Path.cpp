/*
 * Splits path text into checked segments and derives other paths from them. Both ways of adding a
 * segment, parse() and child(), go through isValidSegment() and hold to the same limits. Paths are
 * values: parent() and child() work on a copy and leave the original as it was.
 */
#include "Cloud/Path.h"

namespace cloud {

namespace {
// Always answers false, so a check can record its reason and return in one statement; a null
// `error` drops the reason.
bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}
} // namespace

bool Path::isValidSegment(std::string_view segment, std::string* error) {
    if (segment.empty()) return fail(error, "empty path segment");
    if (segment == "." || segment == "..") return fail(error, "path segment \".\" or \"..\"");
    if (segment.size() > maxSegmentLength) return fail(error, "path segment too long");
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
    // count as control characters.
    for (unsigned char c : segment) {
        if (c < 0x20 || c == 0x7f) return fail(error, "control character in path");
        if (c == '/') return fail(error, "slash in path segment");
    }
    return true;
}

std::optional<Path> Path::parse(std::string_view text, std::string* error) {
    if (text.empty()) {
        fail(error, "empty path");
        return std::nullopt;
    }
    if (text.size() > maxLength) {
        fail(error, "path too long");
        return std::nullopt;
    }
    Path path;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        std::string_view segment =
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isValidSegment(segment, error)) return std::nullopt;
        // Tested before adding, so a 64th segment is accepted and a 65th refused.
        if (path.segments_.size() == maxSegments) {
            fail(error, "too many path segments");
            return std::nullopt;
        }
        path.segments_.emplace_back(segment);
        if (slash == std::string_view::npos) break;
        // After a trailing slash `start` equals the text's length, so "a/" yields an empty second
        // segment and is refused.
        start = slash + 1;
    }
    return path;
}

Path Path::parent() const {
    Path p = *this;
    if (!p.segments_.empty()) p.segments_.pop_back();
    return p;
}

std::optional<Path> Path::child(std::string_view segment) const {
    if (!isValidSegment(segment) || segments_.size() >= maxSegments) return std::nullopt;
    // The 1 is the joining slash: a path of 1000 bytes can take a segment of up to 23.
    if (string().size() + 1 + segment.size() > maxLength) return std::nullopt;
    Path p = *this;
    p.segments_.emplace_back(segment);
    return p;
}

bool Path::hasPrefix(const Path& prefix) const {
    if (prefix.segments_.size() > segments_.size()) return false;
    // Whole segments are compared, so "ab/c" does not start with "a".
    for (std::size_t i = 0; i < prefix.segments_.size(); ++i)
        if (segments_[i] != prefix.segments_[i]) return false;
    return true;
}

std::string Path::string() const {
    std::string out;
    for (const auto& s : segments_) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

} // namespace cloud
