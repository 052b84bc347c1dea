/*
 * Decides how a download is answered without touching the stored bytes: planDownload yields a
 * status, the headers and the offset and length to send. The conditional check comes first and can
 * end in 304; then the Range field is parsed, checked against If-Range and fitted to the object's
 * size. The helpers above it parse header text and signal bad input by an empty optional, which
 * leads to a whole answer instead of an error.
 */
#include "Server/HttpDownload.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace server {

namespace {

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// Accepts a whole string of digits. Eighteen digits always fit in 64 signed bits, so longer text
// is refused before parsing. from_chars takes a leading minus and stops at the first odd
// character, so "-3" and "12x" need the checks after it.
std::optional<std::int64_t> number(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Both ends are inclusive. At least one is set in what parseRange returns, and planDownload relies
// on that when it reads last without a check.
struct Range {
    std::optional<std::int64_t> first, last; // "-N" has only last (a suffix length)
};

// One "bytes=" range; nullopt for anything else (several ranges, other units, bad syntax).
std::optional<Range> parseRange(const std::string& header) {
    std::string text = trim(header);
    if (lower(text.substr(0, 6)) != "bytes=") return std::nullopt;
    std::string_view rangeSet(text);
    rangeSet.remove_prefix(6);
    if (rangeSet.find(',') != std::string_view::npos) return std::nullopt;
    std::string item = trim(rangeSet);
    auto dash = item.find('-');
    if (dash == std::string::npos) return std::nullopt;
    Range range;
    // Splits at the first dash: "0-499" gives "0" and "499", "500-" leaves the second part empty,
    // "-500" the first. Both views point into item, which must outlive them.
    std::string_view a(item.data(), dash), b(item.data() + dash + 1, item.size() - dash - 1);
    if (!a.empty()) {
        range.first = number(a);
        if (!range.first) return std::nullopt;
    }
    if (!b.empty()) {
        range.last = number(b);
        if (!range.last) return std::nullopt;
    }
    if (!range.first && !range.last) return std::nullopt;
    if (range.first && range.last && *range.last < *range.first) return std::nullopt;
    return range;
}

// Goes through a comma-separated list and compares each item as text, so tag must be in the form
// the header uses, quotes included. A lone "*" matches any tag.
bool tagListMatches(const std::string& list, const std::string& tag) {
    std::string_view rest(list);
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string item = trim(rest.substr(0, comma));
        if (item == "*") return true;
        // Weak comparison, as If-None-Match asks.
        if (item.rfind("W/", 0) == 0) item = item.substr(2);
        if (item == tag) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

std::string servedContentType(const std::string& storedType, bool* attachment) {
    // The decision rests on the lowercased part before any ';', so "Image/PNG; q=1" is judged as
    // "image/png".
    std::string media = lower(trim(storedType.substr(0, storedType.find(';'))));
    // Both prefixes are six characters long, so the size test refuses a bare "image/" or "video/"
    // with no subtype.
    bool safe = (media.rfind("image/", 0) == 0 && media != "image/svg+xml" && media.size() > 6) ||
                (media.rfind("video/", 0) == 0 && media.size() > 6);
    for (char c : media)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '-' && c != '+' && c != '.')
            safe = false;
    if (attachment) *attachment = !safe;
    return safe ? storedType : "application/octet-stream";
}

DownloadPlan planDownload(std::int64_t size, const std::string& entityTag, const std::string& storedType,
                          const DownloadRequest& request) {
    DownloadPlan plan;
    bool attachment = false;
    std::string type = servedContentType(storedType, &attachment);
    plan.headers = {{"Accept-Ranges", "bytes"},
                    {"ETag", entityTag},
                    {"X-Content-Type-Options", "nosniff"},
                    // Kept by caches, but asked again each time: the address may be revoked.
                    {"Cache-Control", "private, no-cache"},
                    {"Content-Type", type}};
    if (attachment) plan.headers.emplace_back("Content-Disposition", "attachment");

    // This must come before the range is looked at: a client that already has this version gets
    // 304 even when it also asked for a part. The plan's length is still 0 here, and the ETag and
    // caching headers are already in place.
    if (!request.ifNoneMatch.empty() && tagListMatches(request.ifNoneMatch, entityTag)) {
        plan.status = 304;
        return plan;
    }
    plan.length = size;
    // If-Range is compared exactly below, with no "W/" removed, so a weak tag or a date that
    // differs from entityTag drops the range.
    auto range = request.range.empty() ? std::nullopt : parseRange(request.range);
    // If-Range with another version: the whole new version rather than a piece of it.
    if (range && !request.ifRange.empty() && trim(request.ifRange) != entityTag) range.reset();
    // With no usable range the plan stays at status 200, offset 0 and the full size.
    if (!range) return plan;

    std::int64_t first = 0, last = size - 1;
    if (!range->first) {
        // The last N bytes.
        if (*range->last == 0) {
            plan.status = 416;
        } else {
            // For size 1000, "bytes=-200" starts at 800; a suffix longer than the object starts at
            // 0.
            first = std::max<std::int64_t>(0, size - *range->last);
        }
    } else {
        first = *range->first;
        // An end past the object is cut to its last byte: for size 1000, "900-2000" becomes
        // 900-999. A start past the end cannot be cut and gives 416.
        if (range->last) last = std::min(*range->last, size - 1);
        if (first >= size) plan.status = 416;
    }
    if (plan.status == 416) {
        plan.length = 0;
        // The star form tells the client the real size, so it can ask again with a fitting range.
        plan.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return plan;
    }
    plan.status = 206;
    plan.offset = first;
    // Adds one because both ends are inclusive: 900-999 is 100 bytes, announced as "bytes
    // 900-999/1000".
    plan.length = last - first + 1;
    plan.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                   "/" + std::to_string(size));
    return plan;
}

} // namespace server
