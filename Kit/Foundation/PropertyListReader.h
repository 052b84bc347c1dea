#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The binary property-list format ("bplist00"), read without building a tree: the reader answers
// questions about one object at a time. Nothing here recurses, so crafted input cannot exhaust the
// stack, and every offset and count is checked against the data before it is used.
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
    // An ASCII text's characters, when the header is one and its characters lie within the data.
    [[nodiscard]] std::optional<std::string_view> asciiView(const Header& header) const;
    [[nodiscard]] std::optional<std::uint64_t> readUInt(std::size_t offset, std::size_t width) const;
    [[nodiscard]] bool refs(std::size_t offset, std::uint64_t count, std::vector<Ref>& out) const;

    std::span<const std::uint8_t> data_;
    std::size_t offsetTable_ = 0;
    std::uint8_t offsetSize_ = 0;
    std::uint8_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    Ref top_ = 0;
};

} // namespace kit
