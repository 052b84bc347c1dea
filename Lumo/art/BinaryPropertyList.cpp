/*
 * Writes and reads Apple's binary property list format. On the writing side each value becomes a
 * numbered object: scalars and texts are encoded at once into one buffer, while arrays and
 * dictionaries are only noted down and encoded in finish, when the object count and so the width
 * of a reference is known. finish then appends the offset table and trailer and hands the buffer
 * over. On the reading side open checks the trailer first, and the accessors look objects up
 * through the offset table on demand, giving no value for a wrong type.
 */
#include "Lumo/art/BinaryPropertyList.h"

#include <bit>
#include <cstring>
#include <limits>

namespace lumo {

namespace {

// Appends UTF-16BE units for a UTF-8 text; false when the text is not valid UTF-8.
bool appendUtf16(std::string_view utf8, std::vector<std::uint8_t>& out, std::uint32_t& units) {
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
        if (c < 0x80) code = c, length = 1;
        else if ((c & 0xE0) == 0xC0) code = c & 0x1F, length = 2;
        else if ((c & 0xF0) == 0xE0) code = c & 0x0F, length = 3;
        else if ((c & 0xF8) == 0xF0) code = c & 0x07, length = 4;
        else return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > utf8.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code that needs that many bytes. It refuses
        // overlong forms, such as C0 80, which decodes to 0 although two bytes must give at least
        // 0x80.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            // Codes beyond 16 bits become a surrogate pair and count as two units. U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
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

// Expects a valid code point: the caller has already joined surrogate pairs and refused lone ones.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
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

// Bytes above the width are dropped silently, so callers choose the width with widthFor or use the
// full 8.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) out.push_back(std::uint8_t(value >> (8 * i)));
}

// Only powers of two are returned, because integer markers store the width as an exponent: 70000
// would fit in three bytes but takes four.
unsigned widthFor(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

// A marker with its count: counts of 15 and more follow as an integer object.
void putMarker(std::vector<std::uint8_t>& out, std::uint8_t high, std::uint64_t count) {
    if (count < 15) {
        out.push_back(std::uint8_t(high | count));
        return;
    }
    // The low four bits 0x0F announce a separate count. An ASCII text of 300 bytes starts 5F 11 01
    // 2C: the marker, a two-byte integer marker, then 300.
    out.push_back(std::uint8_t(high | 0x0F));
    unsigned width = widthFor(count);
    out.push_back(std::uint8_t(0x10 | std::countr_zero(width)));
    putBigEndian(out, count, width);
}

// Upper bound on the object count that open accepts from a trailer.
constexpr std::uint64_t kMaxObjects = 1u << 28;

} // namespace

// Must be called just before the object's bytes are appended, as it records the current end of the
// buffer as their offset. The returned reference is the index into the offset table.
BinaryPlistWriter::Ref BinaryPlistWriter::place() {
    offsets_.push_back(out_.size());
    return Ref(offsets_.size() - 1);
}

// These are estimates to avoid regrowth, not limits; writing more than announced still works.
void BinaryPlistWriter::reserve(std::size_t objects, std::size_t textBytes, std::size_t entries) {
    offsets_.reserve(objects);
    out_.reserve(out_.size() + textBytes + objects * 10 + entries * 4 + 64);
    entries_.reserve(entries);
}

BinaryPlistWriter::Ref BinaryPlistWriter::string(std::string_view utf8) {
    // Long texts (addresses, prompts) are nearly always unique: hashing them buys nothing.
    constexpr std::size_t kShareUpTo = 24;
    // Points at the map's placeholder, which gets the real reference once the object is placed.
    // Nothing else is inserted in between, so the pointer stays valid.
    Ref* shared = nullptr;
    if (utf8.size() <= kShareUpTo) {
        auto [it, inserted] = strings_.try_emplace(std::string(utf8), 0);
        if (!inserted) return it->second;
        shared = &it->second;
    }
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    Ref ref = place();
    if (ascii) {
        putMarker(out_, 0x50, utf8.size());
        out_.insert(out_.end(), utf8.begin(), utf8.end());
    } else {
        // The unit count leads the units: encode aside, then place both.
        std::vector<std::uint8_t> units;
        // Enough for any input: a UTF-8 byte never yields more than one two-byte unit.
        units.reserve(utf8.size() * 2);
        std::uint32_t count = 0;
        if (!appendUtf16(utf8, units, count)) {
            // An empty text takes the place of the bad one so that references stay consistent, and
            // the recorded error makes finish fail. The first error is the one kept.
            units.clear();
            count = 0;
            if (error_.empty()) error_ = "a text is not valid UTF-8";
        }
        // The count is in 16-bit units, not bytes or characters, so a surrogate pair counts as
        // two.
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
    // 200 is written as 10 C8, while -1 takes marker 13 and eight FF bytes. A shorter negative
    // would read back as a positive number.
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

// The number is stored unconverted, so the caller must supply seconds in the format's own epoch.
BinaryPlistWriter::Ref BinaryPlistWriter::date(double seconds) {
    Ref ref = place();
    out_.push_back(0x33);
    putBigEndian(out_, std::bit_cast<std::uint64_t>(seconds), 8);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::array(std::span<const Ref> items) {
    // The zero is a placeholder that finish replaces with the real offset. The reference is usable
    // at once, so a container can be put into another one before either is encoded.
    offsets_.push_back(0);
    Ref ref = Ref(offsets_.size() - 1);
    containers_.push_back({ref, false, std::uint32_t(items.size()), entries_.size()});
    entries_.insert(entries_.end(), items.begin(), items.end());
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::dictionary(std::span<const Ref> keys, std::span<const Ref> values) {
    offsets_.push_back(0);
    Ref ref = Ref(offsets_.size() - 1);
    // Surplus keys or values are ignored. All keys are stored first, then all values, which is the
    // order the format wants and the reader expects.
    std::size_t count = std::min(keys.size(), values.size());
    containers_.push_back({ref, true, std::uint32_t(count), entries_.size()});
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
    // References run from 0 to count - 1, so 256 objects still fit one-byte references and 257
    // need two. No object may be added after this point.
    const unsigned refSize = widthFor(count - 1);
    for (const auto& container : containers_) {
        offsets_[container.ref] = out_.size();
        putMarker(out_, container.isDictionary ? 0xD0 : 0xA0, container.count);
        // A dictionary has two references per entry, one for the key and one for the value.
        std::size_t entries = container.isDictionary ? 2 * std::size_t(container.count) : container.count;
        for (std::size_t k = 0; k < entries; ++k) putBigEndian(out_, entries_[container.firstEntry + k], refSize);
    }
    const std::uint64_t tableOffset = out_.size();
    // Each object starts before the table, so a width that holds the table's offset holds every
    // entry.
    const unsigned offsetSize = widthFor(tableOffset);
    for (auto offset : offsets_) putBigEndian(out_, offset, offsetSize);
    // The trailer is 32 bytes: six zeros, the two widths, then object count, top object and table
    // offset in eight bytes each. open reads the same positions.
    out_.insert(out_.end(), 6, 0);
    out_.push_back(std::uint8_t(offsetSize));
    out_.push_back(std::uint8_t(refSize));
    putBigEndian(out_, count, 8);
    putBigEndian(out_, root, 8);
    putBigEndian(out_, tableOffset, 8);
    // The buffer is moved out, so the writer is finished after a successful call.
    return std::move(out_);
}

// Reader ------------------------------------------------------------------------------------------

std::optional<BinaryPlistReader> BinaryPlistReader::open(std::span<const std::uint8_t> data, std::string& error) {
    // Set in advance so that each early return reports it; cleared only on success.
    error = "The data couldn’t be read because it isn’t in the correct format.";
    // The smallest accepted size is the 8-byte header plus the 32-byte trailer. The last header
    // byte, a version digit, is not compared.
    if (data.size() < 8 + 32 || std::memcmp(data.data(), "bplist0", 7) != 0) return std::nullopt;
    BinaryPlistReader reader;
    // The bytes are not copied: they must outlive the reader and the text views it returns.
    reader.data_ = data;
    const std::uint8_t* trailer = data.data() + data.size() - 32;
    reader.offsetSize_ = trailer[6];
    reader.refSize_ = trailer[7];
    auto big = [](const std::uint8_t* p) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
        return v;
    };
    reader.objectCount_ = big(trailer + 8);
    reader.top_ = big(trailer + 16);
    std::uint64_t table = big(trailer + 24);
    auto validWidth = [](std::uint8_t w) { return w == 1 || w == 2 || w == 4 || w == 8; };
    const std::uint64_t end = data.size() - 32;
    // The widths are tested first, so the division never sees zero. Dividing the space left
    // instead of multiplying the count keeps a huge count from overflowing the test.
    if (!validWidth(reader.offsetSize_) || !validWidth(reader.refSize_) || reader.objectCount_ == 0 ||
        reader.objectCount_ > kMaxObjects || reader.top_ >= reader.objectCount_ || table < 8 || table > end ||
        reader.objectCount_ > (end - table) / reader.offsetSize_)
        return std::nullopt;
    // References must be wide enough to number every object: 257 objects with one-byte references
    // are refused. Width 8 is skipped because shifting a 64-bit value by 64 is undefined.
    if (reader.refSize_ < 8 && ((reader.objectCount_ - 1) >> (8 * reader.refSize_)) != 0) return std::nullopt;
    reader.offsetTable_ = std::size_t(table);
    error.clear();
    return reader;
}

std::optional<std::uint64_t> BinaryPlistReader::readUInt(std::size_t offset, std::size_t width) const {
    // Compared by subtraction, since offset + width could wrap around.
    if (offset > data_.size() || width > data_.size() - offset) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | data_[offset + i];
    return value;
}

// Finds the object's marker and the start of its payload. The count has meaning only for data,
// texts, arrays and dictionaries; for other types it is just the marker's low four bits.
std::optional<BinaryPlistReader::Header> BinaryPlistReader::header(Ref ref) const {
    if (ref >= objectCount_) return std::nullopt;
    auto offset = readUInt(offsetTable_ + std::size_t(ref) * offsetSize_, offsetSize_);
    // Objects lie between the magic and the offset table.
    if (!offset || *offset < 8 || *offset >= offsetTable_) return std::nullopt;
    std::size_t at = std::size_t(*offset);
    Header header{data_[at], std::uint64_t(data_[at] & 0x0F), at + 1};
    std::uint8_t high = header.marker >> 4;
    bool counted = high == 0x4 || high == 0x5 || high == 0x6 || high == 0xA || high == 0xD;
    // The real count follows as an integer object. With 5F 10 14 at offset 8 the count is 20 and
    // the payload starts at 11.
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

// An invalid reference or damaged header also gives other, so callers can switch on the result
// without a separate check.
BinaryPlistReader::Kind BinaryPlistReader::kind(Ref ref) const {
    auto h = header(ref);
    if (!h) return Kind::other;
    switch (h->marker >> 4) {
    case 0x0:
        return h->marker == 0x00 ? Kind::null : (h->marker == 0x08 || h->marker == 0x09) ? Kind::boolean : Kind::other;
    case 0x1: return Kind::integer;
    case 0x2: return Kind::real;
    case 0x3: return h->marker == 0x33 ? Kind::date : Kind::other;
    case 0x4: return Kind::data;
    case 0x5: return Kind::ascii;
    case 0x6: return Kind::utf16;
    case 0xA: return Kind::array;
    case 0xD: return Kind::dictionary;
    default: return Kind::other;
    }
}

std::optional<bool> BinaryPlistReader::boolean(Ref ref) const {
    auto h = header(ref);
    if (!h || (h->marker != 0x08 && h->marker != 0x09)) return std::nullopt;
    return h->marker == 0x09;
}

// Widths of 1, 2 and 4 bytes are read as unsigned; with 8 bytes the bits are taken as signed,
// matching what the writer does for negatives.
std::optional<std::int64_t> BinaryPlistReader::integer(Ref ref) const {
    auto h = header(ref);
    if (!h || (h->marker >> 4) != 0x1) return std::nullopt;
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
    return static_cast<std::int64_t>(*value);
}

std::optional<double> BinaryPlistReader::real(Ref ref) const {
    auto h = header(ref);
    if (!h) return std::nullopt;
    // Four-byte floats are accepted and widened, although the writer emits only eight-byte ones.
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

// Returns a view into the source bytes without copying. UTF-16 texts give no value here; string
// handles both encodings.
std::optional<std::string_view> BinaryPlistReader::asciiString(Ref ref) const {
    auto h = header(ref);
    if (!h || (h->marker >> 4) != 0x5) return std::nullopt;
    // The payload can start past the table after a long count, so it is clamped before
    // subtracting; the space left is then zero instead of wrapping around.
    if (h->count > offsetTable_ - std::min(h->payload, offsetTable_)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(data_.data() + h->payload), std::size_t(h->count));
}

// The result is UTF-8 whichever encoding was stored. Use out only when true is returned, since a
// bad surrogate can stop the loop after part of the text was written.
bool BinaryPlistReader::string(Ref ref, std::string& out) const {
    auto h = header(ref);
    if (!h) return false;
    if ((h->marker >> 4) == 0x5) {
        auto view = asciiString(ref);
        if (!view) return false;
        out.assign(*view);
        return true;
    }
    if ((h->marker >> 4) != 0x6) return false;
    std::size_t available = offsetTable_ - std::min(h->payload, offsetTable_);
    // Halving the space avoids doubling a count that could overflow, and bounds the reserve below
    // by the size of the data.
    if (h->count > available / 2) return false;
    out.clear();
    out.reserve(std::size_t(h->count));
    const std::uint8_t* p = data_.data() + h->payload;
    for (std::uint64_t i = 0; i < h->count; ++i) {
        std::uint32_t unit = (std::uint32_t(p[2 * i]) << 8) | p[2 * i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= h->count) return false;
            std::uint32_t low = (std::uint32_t(p[2 * i + 2]) << 8) | p[2 * i + 3];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Reverses the writer's split: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
            // U+1F600. The extra step of i skips the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        appendUtf8(unit, out);
    }
    return true;
}

bool BinaryPlistReader::refs(std::size_t offset, std::uint64_t count, std::vector<Ref>& out) const {
    std::size_t available = offsetTable_ - std::min(offset, offsetTable_);
    // Checked before the resize, so a false count cannot ask for more entries than the data has
    // room for.
    if (count > available / refSize_) return false;
    out.resize(std::size_t(count));
    const std::uint8_t* p = data_.data() + offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t value = 0;
        for (unsigned k = 0; k < refSize_; ++k) value = (value << 8) | *p++;
        // Each reference handed out is therefore below the object count, though header still has
        // to check the object itself.
        if (value >= objectCount_) return false;
        out[std::size_t(i)] = value;
    }
    return true;
}

bool BinaryPlistReader::array(Ref ref, std::vector<Ref>& items) const {
    auto h = header(ref);
    if (!h || (h->marker >> 4) != 0xA) return false;
    return refs(h->payload, h->count, items);
}

bool BinaryPlistReader::dictionary(Ref ref, std::vector<Ref>& keys, std::vector<Ref>& values) const {
    auto h = header(ref);
    if (!h || (h->marker >> 4) != 0xD) return false;
    // Keeps the multiplication below within 64 bits, as references are at most 8 bytes wide.
    if (h->count > std::numeric_limits<std::uint32_t>::max()) return false;
    // The values start right after the last key: with three entries and two-byte references, 6
    // bytes into the payload. Equal positions in keys and values form a pair.
    return refs(h->payload, h->count, keys) &&
           refs(h->payload + std::size_t(h->count) * refSize_, h->count, values);
}

} // namespace lumo
