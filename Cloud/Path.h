#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

// A slash-separated path in the document database or in object storage. Document-database
// paths alternate collection and document segments: an odd count names a collection, an even
// count a document. Parsing rejects what could escape or confuse a store: empty segments
// (and so leading, trailing or doubled slashes), "." and "..", control characters, and
// over-long paths or segments.
class Path {
  public:
    static constexpr std::size_t maxLength = 1024;
    static constexpr std::size_t maxSegmentLength = 256;
    static constexpr std::size_t maxSegments = 64;

    Path() = default; // the root: no segments

    // The path, or nullopt with the reason in `error` when given.
    [[nodiscard]] static std::optional<Path> parse(std::string_view text, std::string* error = nullptr);
    [[nodiscard]] static bool isValidSegment(std::string_view segment, std::string* error = nullptr);

    [[nodiscard]] bool isRoot() const { return segments_.empty(); }
    [[nodiscard]] bool isCollection() const { return segments_.size() % 2 == 1; }
    [[nodiscard]] bool isDocument() const { return !segments_.empty() && segments_.size() % 2 == 0; }
    [[nodiscard]] const std::vector<std::string>& segments() const { return segments_; }
    // The last segment: a document's id or a collection's name; empty for the root.
    [[nodiscard]] std::string id() const { return segments_.empty() ? std::string() : segments_.back(); }
    // The path without its last segment (the root's parent is the root).
    [[nodiscard]] Path parent() const;
    // This path with one more segment, or nullopt when the segment is invalid or the result too long.
    [[nodiscard]] std::optional<Path> child(std::string_view segment) const;
    // True when this path starts with all of `prefix`'s segments.
    [[nodiscard]] bool hasPrefix(const Path& prefix) const;
    [[nodiscard]] std::string string() const;

    friend bool operator==(const Path&, const Path&) = default;
    friend auto operator<=>(const Path&, const Path&) = default;

  private:
    std::vector<std::string> segments_;
};

} // namespace cloud
