/*
 * Decodes single objects of a binary property list straight from the caller's bytes. open() checks
 * the trailer and the extent of the offset table once, and keeps the widths, the object count and
 * the table's position; a Ref is then an index into that table. The typed reads go through
 * header(), which turns a Ref into a marker, a count and a payload offset, and then decode what
 * follows. The reader holds a span rather than a copy, so the bytes must outlive it and the text
 * views taken from it.
 */
#include "Kit/Foundation/PropertyListReader.h"

#include <bit>
#include <cstring>
#include <limits>

namespace kit {

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; string() has paired those already. The
// lead byte tells the length and each later byte carries six bits: 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC.
void appendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

constexpr std::uint64_t kMaxObjects = 1u << 28;

} // namespace

std::optional<BinaryPlistReader> BinaryPlistReader::open(std::span<const std::uint8_t> data,
                                                         std::string& error) {
    // Set ahead of the checks so that each early return reports it; cleared on success.
    error = "The data couldn’t be read because it isn’t in the correct format.";
    // The smallest input is 40 bytes, an 8-byte magic and a 32-byte trailer. Seven characters are
    // compared, so the last version digit may be anything.
    if (data.size() < 8 + 32 || std::memcmp(data.data(), "bplist0", 7) != 0) return std::nullopt;
    BinaryPlistReader reader;
    reader.data_ = data;
    const std::uint8_t* trailer = data.data() + data.size() - 32;
    reader.offsetSize_ = trailer[6];
    reader.refSize_ = trailer[7];
    auto big = [](const std::uint8_t* p) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    reader.objectCount_ = big(trailer + 8);
    reader.top_ = big(trailer + 16);
    std::uint64_t table = big(trailer + 24);
    auto validWidth = [](std::uint8_t w) { return w == 1 || w == 2 || w == 4 || w == 8; };
    const std::uint64_t end = data.size() - 32;
    // The order matters: the widths are checked before one of them divides, and table is known not
    // to exceed end before it is subtracted. Dividing the room left, rather than multiplying the
    // count, keeps the test free of overflow.
    if (!validWidth(reader.offsetSize_) || !validWidth(reader.refSize_) || reader.objectCount_ == 0 ||
        reader.objectCount_ > kMaxObjects || reader.top_ >= reader.objectCount_ || table < 8 || table > end ||
        reader.objectCount_ > (end - table) / reader.offsetSize_)
        return std::nullopt;
    // The highest reference must fit the reference width. With one byte, 256 objects pass (255 >>
    // 8 is 0) and 257 fail. Eight-byte references skip the test because shifting a 64-bit value by
    // 64 is undefined.
    if (reader.refSize_ < 8 && ((reader.objectCount_ - 1) >> (8 * reader.refSize_)) != 0) return std::nullopt;
    reader.offsetTable_ = std::size_t(table);
    error.clear();
    return reader;
}

std::optional<std::uint64_t> BinaryPlistReader::readUInt(std::size_t offset, std::size_t width) const {
    // Compares against the room left, since offset + width could wrap round.
    if (offset > data_.size() || width > data_.size() - offset) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | data_[offset + i];
    return value;
}

std::optional<BinaryPlistReader::Header> BinaryPlistReader::header(Ref ref) const {
    // With ref below the count, the table entry lies inside the range open() checked.
    if (ref >= objectCount_) return std::nullopt;
    auto offset = readUInt(offsetTable_ + std::size_t(ref) * offsetSize_, offsetSize_);
    // Objects lie between the magic and the offset table.
    if (!offset || *offset < 8 || *offset >= offsetTable_) return std::nullopt;
    std::size_t at = std::size_t(*offset);
    // The low nibble is taken as the count for now; for scalars it is part of the type or size,
    // and their reads use the marker instead.
    Header header{data_[at], std::uint64_t(data_[at] & 0x0F), at + 1};
    std::uint8_t high = header.marker >> 4;
    bool counted = high == 0x4 || high == 0x5 || high == 0x6 || high == 0xA || high == 0xD;
    // A nibble of 15 means that the real count follows as an integer object. The bytes 5F 10 14
    // are an ASCII text of 20 characters: 10 announces a one-byte integer, 14 is its value, and
    // the payload starts three bytes after the marker.
    if (counted && header.count == 0x0F) {
        if (header.payload >= offsetTable_) return std::nullopt;
        std::uint8_t intMarker = data_[header.payload];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return std::nullopt;
        std::size_t width = std::size_t(1) << (intMarker & 0x0F);
        auto count = readUInt(header.payload + 1, width);
        if (!count) return std::nullopt;
        header.count = *count;
        header.payload += 1 + width;
    }
    return header;
}

// Judges by the marker alone, without looking at the payload. The matching read can therefore
// still answer none, for example when the payload runs past the end or an integer's size is not
// supported.
BinaryPlistReader::Kind BinaryPlistReader::kind(Ref ref) const {
    auto h = header(ref);
    if (!h) return Kind::other;
    switch (h->marker >> 4) {
    case 0x0:
        return h->marker == 0x00                          ? Kind::null
               : (h->marker == 0x08 || h->marker == 0x09) ? Kind::boolean
                                                          : Kind::other;
    case 0x1:
        return Kind::integer;
    case 0x2:
        return Kind::real;
    case 0x3:
        return h->marker == 0x33 ? Kind::date : Kind::other;
    case 0x4:
        return Kind::data;
    case 0x5:
        return Kind::ascii;
    case 0x6:
        return Kind::utf16;
    case 0xA:
        return Kind::array;
    case 0xD:
        return Kind::dictionary;
    default:
        return Kind::other;
    }
}

std::optional<bool> BinaryPlistReader::boolean(Ref ref) const {
    auto h = header(ref);
    if (!h || (h->marker != 0x08 && h->marker != 0x09)) return std::nullopt;
    return h->marker == 0x09;
}

std::optional<std::int64_t> BinaryPlistReader::integer(Ref ref) const {
    auto h = header(ref);
    if (!h || (h->marker >> 4) != 0x1) return std::nullopt;
    // The nibble is a power of two: 0 to 4 stand for 1, 2, 4, 8 and 16 bytes.
    unsigned exponent = h->marker & 0x0F;
    if (exponent > 4) return std::nullopt;
    std::size_t width = std::size_t(1) << exponent;
    if (width == 16) {
        // 128-bit integers: accepted only when they fit the signed 64-bit range.
        auto high = readUInt(h->payload, 8);
        auto low = readUInt(h->payload + 8, 8);
        if (!high || !low || *high != 0 || *low > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(*low);
    }
    auto value = readUInt(h->payload, width);
    if (!value) return std::nullopt;
    // Only the eight-byte form can come out negative: eight FF bytes give -1, while a single FF
    // byte gives 255.
    return static_cast<std::int64_t>(*value);
}

std::optional<double> BinaryPlistReader::real(Ref ref) const {
    auto h = header(ref);
    if (!h) return std::nullopt;
    // 0x22 is a four-byte float, widened without loss; 0x23 is an eight-byte double.
    if (h->marker == 0x22) {
        auto bits = readUInt(h->payload, 4);
        if (!bits) return std::nullopt;
        return double(std::bit_cast<float>(std::uint32_t(*bits)));
    }
    if (h->marker != 0x23) return std::nullopt;
    auto bits = readUInt(h->payload, 8);
    if (!bits) return std::nullopt;
    return std::bit_cast<double>(*bits);
}

std::optional<double> BinaryPlistReader::date(Ref ref) const {
    auto h = header(ref);
    if (!h || h->marker != 0x33) return std::nullopt;
    auto bits = readUInt(h->payload, 8);
    if (!bits) return std::nullopt;
    return std::bit_cast<double>(*bits);
}

std::optional<std::string_view> BinaryPlistReader::asciiView(const Header& h) const {
    // A long count can push the payload past the table's start, so min() keeps the subtraction
    // from wrapping; the room is then 0 and any count above that fails.
    if ((h.marker >> 4) != 0x5 || h.count > offsetTable_ - std::min(h.payload, offsetTable_))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(data_.data() + h.payload), std::size_t(h.count));
}

std::optional<std::string_view> BinaryPlistReader::asciiString(Ref ref) const {
    auto h = header(ref);
    return h ? asciiView(*h) : std::nullopt;
}

bool BinaryPlistReader::string(Ref ref, std::string& out) const {
    auto h = header(ref);
    if (!h) return false;
    if ((h->marker >> 4) == 0x5) {
        auto view = asciiView(*h);
        if (!view) return false;
        out.assign(*view);
        return true;
    }
    if ((h->marker >> 4) != 0x6) return false;
    // The count is in 16-bit units, so the room in bytes is halved before comparing.
    std::size_t available = offsetTable_ - std::min(h->payload, offsetTable_);
    if (h->count > available / 2) return false;
    out.clear();
    // A lower bound, as each unit yields at least one byte of UTF-8.
    out.reserve(std::size_t(h->count));
    const std::uint8_t* p = data_.data() + h->payload;
    for (std::uint64_t i = 0; i < h->count; ++i) {
        std::uint32_t unit = (std::uint32_t(p[2 * i]) << 8) | p[2 * i + 1];
        // A high surrogate needs a low one right after it. D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600, and the extra step of i skips the second unit. A lone half fails the
        // whole text, leaving in out what was decoded so far.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= h->count) return false;
            std::uint32_t low = (std::uint32_t(p[2 * i + 2]) << 8) | p[2 * i + 3];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        appendUtf8(unit, out);
    }
    return true;
}

// Reads count references starting at offset and answers false when they overrun the object area or
// one of them names no object. With 10 bytes left and two-byte references, at most 5 fit. That
// test comes before the resize, so a huge count cannot ask for more memory than the data
// justifies.
bool BinaryPlistReader::refs(std::size_t offset, std::uint64_t count, std::vector<Ref>& out) const {
    std::size_t available = offsetTable_ - std::min(offset, offsetTable_);
    if (count > available / refSize_) return false;
    out.resize(std::size_t(count));
    const std::uint8_t* p = data_.data() + offset;
    // One loop per width, so the inner loop is a fixed-size load rather than a loop of its own.
    auto read = [&]<unsigned width>() {
        std::uint64_t beyond = 0;
        for (std::size_t i = 0; i < out.size(); ++i, p += width) {
            std::uint64_t value = 0;
            for (unsigned k = 0; k < width; ++k)
                value = (value << 8) | p[k];
            // Bad references are gathered and judged after the loop, which keeps an early exit out
            // of it; on false, out is filled but must not be used.
            beyond |= value >= objectCount_;
            out[i] = value;
        }
        return beyond == 0;
    };
    switch (refSize_) {
    case 1:
        return read.operator()<1>();
    case 2:
        return read.operator()<2>();
    case 4:
        return read.operator()<4>();
    default:
        return read.operator()<8>();
    }
}

bool BinaryPlistReader::array(Ref ref, std::vector<Ref>& items) const {
    auto h = header(ref);
    if (!h || (h->marker >> 4) != 0xA) return false;
    return refs(h->payload, h->count, items);
}

bool BinaryPlistReader::dictionary(Ref ref, std::vector<Ref>& keys, std::vector<Ref>& values) const {
    auto h = header(ref);
    if (!h || (h->marker >> 4) != 0xD) return false;
    // Bounds the product below, which gives the position of the values.
    if (h->count > std::numeric_limits<std::uint32_t>::max()) return false;
    // All keys come first and then all values, so key k belongs to value k. Neither the kind of
    // the keys nor their uniqueness is checked here.
    return refs(h->payload, h->count, keys) &&
           refs(h->payload + std::size_t(h->count) * refSize_, h->count, values);
}

} // namespace kit
