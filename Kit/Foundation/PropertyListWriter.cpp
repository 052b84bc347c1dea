/*
 * Encodes objects into a binary property list in the order the caller adds them. Each call returns
 * a Ref, the object's index in offsets_, and containers are built from Refs handed out earlier.
 * Texts and scalars are appended to out_ at once, while arrays and dictionaries only queue their
 * references in entries_. finish() then knows the object count, picks the widths, and writes the
 * containers, the offset table and the trailer behind the scalars. It moves the buffer out, so it
 * is the last call on a writer.
 */
#include "Kit/Foundation/PropertyListWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kit {

namespace {

// Appends UTF-16BE units for a UTF-8 text; false when the text is not valid UTF-8.
bool appendUtf16(std::string_view utf8, std::vector<std::uint8_t>& out, std::uint32_t& units) {
    // Stores one unit high byte first and counts it, as the marker needs units, not bytes.
    auto put = [&](std::uint32_t unit) {
        out.push_back(std::uint8_t(unit >> 8));
        out.push_back(std::uint8_t(unit));
        ++units;
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code;
        std::size_t length;
        if (c < 0x80)
            code = c, length = 1;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, length = 2;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, length = 3;
        else if ((c & 0xF8) == 0xF0)
            code = c & 0x07, length = 4;
        else
            return false;
        // A sequence cut off by the end of the text is invalid.
        if (i + length > utf8.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. It
        // rejects overlong forms such as C0 80, which decodes to 0 although two bytes start at
        // 0x80.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        // Beyond 16 bits a pair is written: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits
        // give D83D and lower ten DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
        i += length;
    }
    return true;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// The same into room already made, for the long runs of references and offsets.
std::uint8_t* putBigEndian(std::uint8_t* at, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;)
        *at++ = std::uint8_t(value >> (8 * i));
    return at;
}

// Ors all bytes together and tests the top bit of each at the end. Byte order does not matter
// because the mask is the same for each byte. Empty text counts as ASCII.
bool isAscii(std::string_view text) {
    // A word at a time: texts are mostly long addresses and prompts.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        any |= word;
    }
    for (; i < text.size(); ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// The smallest of the four widths the reader accepts: 255 takes 1 byte, 256 takes 2, and 65536
// takes 4, as there is no width of 3.
unsigned widthFor(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

// A marker with its count: counts of 15 and more follow as an integer object.
std::size_t markerSize(std::uint64_t count) {
    // Must agree with putMarker, since finish() sizes its buffer from this: a count of 14 takes 1
    // byte, 20 takes 3 and 300 takes 4.
    return count < 15 ? 1 : 2 + widthFor(count);
}

// Needs markerSize(count) bytes of room at the pointer and returns the position after them. A text
// of 20 characters gets 5F 10 14.
std::uint8_t* putMarker(std::uint8_t* at, std::uint8_t high, std::uint64_t count) {
    if (count < 15) {
        *at++ = std::uint8_t(high | count);
        return at;
    }
    // countr_zero turns the widths 1, 2, 4 and 8 into the exponents 0 to 3 that an integer marker
    // carries.
    const unsigned width = widthFor(count);
    *at++ = std::uint8_t(high | 0x0F);
    *at++ = std::uint8_t(0x10 | std::countr_zero(width));
    return putBigEndian(at, count, width);
}

void putMarker(std::vector<std::uint8_t>& out, std::uint8_t high, std::uint64_t count) {
    const std::size_t size = out.size();
    out.resize(size + markerSize(count));
    putMarker(out.data() + size, high, count);
}

} // namespace

// Call before appending the object's first byte, because the current end of out_ becomes its
// offset.
BinaryPlistWriter::Ref BinaryPlistWriter::place() {
    offsets_.push_back(out_.size());
    return Ref(offsets_.size() - 1);
}

// Changes capacity only, so a wrong estimate costs time or memory but not correctness.
void BinaryPlistWriter::reserve(std::size_t objects, std::size_t textBytes, std::size_t entries) {
    offsets_.reserve(objects);
    out_.reserve(out_.size() + textBytes + objects * 10 + entries * 4 + 64);
    entries_.reserve(entries);
}

BinaryPlistWriter::Ref BinaryPlistWriter::string(std::string_view utf8) {
    // Long texts (addresses, prompts) are nearly always unique: hashing them buys nothing.
    constexpr std::size_t kShareUpTo = 24;
    Ref* shared = nullptr;
    if (utf8.size() <= kShareUpTo) {
        // The 0 is a placeholder until the text has its Ref; nothing is added to the map in
        // between, so the pointer to it stays good.
        auto [it, inserted] = strings_.try_emplace(std::string(utf8), 0);
        if (!inserted) return it->second;
        shared = &it->second;
    }
    Ref ref = place();
    if (isAscii(utf8)) {
        putMarker(out_, 0x50, utf8.size());
        out_.insert(out_.end(), utf8.begin(), utf8.end());
    } else {
        // The unit count leads the units: encode aside, then place both.
        std::vector<std::uint8_t> units;
        // Enough for any text: no UTF-8 byte accounts for more than one two-byte unit.
        units.reserve(utf8.size() * 2);
        std::uint32_t count = 0;
        // A bad text is replaced by an empty one so that the Ref stays usable and the caller can
        // go on; the error kept here makes finish() refuse the result. The first error is the one
        // reported.
        if (!appendUtf16(utf8, units, count)) {
            units.clear();
            count = 0;
            if (error_.empty()) error_ = "a text is not valid UTF-8";
        }
        putMarker(out_, 0x60, count);
        out_.insert(out_.end(), units.begin(), units.end());
    }
    if (shared) *shared = ref;
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::boolean(bool value) {
    Ref ref = place();
    out_.push_back(value ? 0x09 : 0x08);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::integer(std::int64_t value) {
    Ref ref = place();
    // 1, 2 and 4-byte integers are unsigned in this format; negatives take 8 bytes.
    auto bits = static_cast<std::uint64_t>(value);
    // 200 is written as 10 C8 and 300 as 11 01 2C, while -1 becomes 13 and eight FF bytes.
    unsigned width = value < 0 ? 8 : widthFor(bits);
    out_.push_back(std::uint8_t(0x10 | std::countr_zero(width)));
    putBigEndian(out_, bits, width);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::real(double value) {
    Ref ref = place();
    out_.push_back(0x23);
    putBigEndian(out_, std::bit_cast<std::uint64_t>(value), 8);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::date(double seconds) {
    Ref ref = place();
    out_.push_back(0x33);
    putBigEndian(out_, std::bit_cast<std::uint64_t>(seconds), 8);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::array(std::span<const Ref> items) {
    // The 0 holds the container's index until finish() knows its offset. The items are copied, so
    // the caller may reuse its list; they must be Refs from this writer, which is not checked.
    offsets_.push_back(0);
    Ref ref = Ref(offsets_.size() - 1);
    containers_.push_back({ref, false, std::uint32_t(items.size()), entries_.size()});
    entries_.insert(entries_.end(), items.begin(), items.end());
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::dictionary(std::span<const Ref> keys, std::span<const Ref> values) {
    offsets_.push_back(0);
    Ref ref = Ref(offsets_.size() - 1);
    // Surplus keys or values are dropped: three keys with two values make two pairs.
    std::size_t count = std::min(keys.size(), values.size());
    containers_.push_back({ref, true, std::uint32_t(count), entries_.size()});
    // All keys and then all values, the order in which finish() copies them and the format wants
    // them.
    entries_.insert(entries_.end(), keys.begin(), keys.begin() + count);
    entries_.insert(entries_.end(), values.begin(), values.begin() + count);
    return ref;
}

std::optional<std::vector<std::uint8_t>> BinaryPlistWriter::finish(Ref root) {
    if (!error_.empty()) return std::nullopt;
    if (root >= offsets_.size()) {
        error_ = "no top object";
        return std::nullopt;
    }
    const std::uint64_t count = offsets_.size();
    // The highest reference is count - 1, so 256 objects still fit one-byte references.
    const unsigned refSize = widthFor(count - 1);
    // Everything left is written into room made at once: containers (marker, references), the
    // offset table and the trailer.
    std::size_t containerBytes = 0;
    for (const auto& container : containers_) {
        const std::uint64_t n = container.count;
        containerBytes +=
            markerSize(n) + (container.isDictionary ? 2 * std::size_t(n) : std::size_t(n)) * refSize;
    }
    const std::uint64_t tableOffset = out_.size() + containerBytes;
    // Every object starts before the table, so a width that holds the table's offset holds theirs
    // too.
    const unsigned offsetSize = widthFor(tableOffset);
    const std::size_t start = out_.size();
    // The exact final size. The writes below go through a raw pointer without checks, so a change
    // to what they emit must be matched here.
    out_.resize(start + containerBytes + std::size_t(count) * offsetSize + 32);
    std::uint8_t* at = out_.data() + start;
    for (const auto& container : containers_) {
        // Replaces the placeholder, and so has to happen before the offset table is written.
        offsets_[container.ref] = std::uint64_t(at - out_.data());
        at = putMarker(at, container.isDictionary ? 0xD0 : 0xA0, container.count);
        std::size_t entries = container.isDictionary ? 2 * std::size_t(container.count) : container.count;
        const Ref* entry = entries_.data() + container.firstEntry;
        for (std::size_t k = 0; k < entries; ++k)
            at = putBigEndian(at, entry[k], refSize);
    }
    for (auto offset : offsets_)
        at = putBigEndian(at, offset, offsetSize);
    // The 32-byte trailer: six zeros, the two widths, then count, top object and table offset in
    // eight bytes each, where BinaryPlistReader::open looks for them.
    at = std::fill_n(at, 6, std::uint8_t(0));
    *at++ = std::uint8_t(offsetSize);
    *at++ = std::uint8_t(refSize);
    at = putBigEndian(at, count, 8);
    at = putBigEndian(at, root, 8);
    putBigEndian(at, tableOffset, 8);
    return std::move(out_);
}

} // namespace kit
