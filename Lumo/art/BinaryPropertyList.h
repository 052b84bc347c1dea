#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumo {

// The binary property-list format ("bplist00"), written and read without building a tree:
// stored lists are flat arrays of small dictionaries, so the writer appends objects as the
// caller makes them and the reader answers questions about one object at a time. Nothing here
// recurses, so crafted input cannot exhaust the stack, and every offset and count is checked
// against the data before it is used.
class BinaryPlistWriter {
public:
    using Ref = std::uint32_t;

    // Room for what the caller is about to add, so large lists are not copied while they grow.
    void reserve(std::size_t objects, std::size_t textBytes, std::size_t entries);

    // A UTF-8 text; equal short texts (keys and the like) are written once. Invalid UTF-8 makes
    // the whole encoding fail.
    Ref string(std::string_view utf8);
    Ref boolean(bool value);
    Ref integer(std::int64_t value);
    Ref real(double value);
    // Seconds since 2001-01-01 00:00:00 UTC, the format's date reference.
    Ref date(double secondsSinceReference);
    Ref array(std::span<const Ref> items);
    Ref dictionary(std::span<const Ref> keys, std::span<const Ref> values);

    // The encoded bytes with `root` as top object; none when a text was not valid UTF-8.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> finish(Ref root);
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    // Texts and scalars go straight into the output as they come; containers hold references,
    // whose width is known only at the end, so they are written by finish().
    struct Container {
        Ref ref;
        bool isDictionary;
        std::uint32_t count;
        std::size_t firstEntry; // into entries_
    };
    Ref place(); // records where the next object starts

    std::vector<std::uint8_t> out_{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets_; // per object; containers get theirs in finish()
    std::vector<Container> containers_;
    std::vector<Ref> entries_;
    std::unordered_map<std::string, Ref> strings_;
    std::string error_;
};

class BinaryPlistReader {
public:
    using Ref = std::uint64_t;
    enum class Kind { null, boolean, integer, real, date, data, ascii, utf16, array, dictionary, other };

    // Checks the header, trailer and offset table; none with the reason in `error`.
    [[nodiscard]] static std::optional<BinaryPlistReader> open(std::span<const std::uint8_t> data,
                                                               std::string& error);

    [[nodiscard]] Ref top() const { return top_; }
    [[nodiscard]] Kind kind(Ref ref) const;

    // Each read answers none (or false) when the object is of another kind or malformed.
    [[nodiscard]] std::optional<bool> boolean(Ref ref) const;
    [[nodiscard]] std::optional<std::int64_t> integer(Ref ref) const;
    [[nodiscard]] std::optional<double> real(Ref ref) const;
    [[nodiscard]] std::optional<double> date(Ref ref) const;
    // A text object as UTF-8 (ASCII and UTF-16 forms).
    [[nodiscard]] bool string(Ref ref, std::string& out) const;
    // An ASCII text without copying; none for other kinds (dictionary keys are ASCII in practice).
    [[nodiscard]] std::optional<std::string_view> asciiString(Ref ref) const;
    [[nodiscard]] bool array(Ref ref, std::vector<Ref>& items) const;
    [[nodiscard]] bool dictionary(Ref ref, std::vector<Ref>& keys, std::vector<Ref>& values) const;

private:
    struct Header {
        std::uint8_t marker;
        std::uint64_t count;
        std::size_t payload; // offset of the payload
    };
    [[nodiscard]] std::optional<Header> header(Ref ref) const;
    [[nodiscard]] std::optional<std::uint64_t> readUInt(std::size_t offset, std::size_t width) const;
    [[nodiscard]] bool refs(std::size_t offset, std::uint64_t count, std::vector<Ref>& out) const;

    std::span<const std::uint8_t> data_;
    std::size_t offsetTable_ = 0;
    std::uint8_t offsetSize_ = 0;
    std::uint8_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    Ref top_ = 0;
};

} // namespace lumo
