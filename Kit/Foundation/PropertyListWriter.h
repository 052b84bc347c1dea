#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit {

// The binary property-list format ("bplist00"), written without building a tree: stored lists are
// flat arrays of small dictionaries, so the writer appends objects as the caller makes them. Nothing
// here recurses. PropertyListReader.h reads the format.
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

} // namespace kit
