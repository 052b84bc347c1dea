/*
 * Implements the typed reads, equality and ordering of document values. The type tag decides which
 * member is meaningful, so the code tests it before touching a shared pointer, which is null for
 * other types. Reads that do not fit answer a fallback or a shared empty object rather than
 * failing. Equality and ordering are separate rules: equality keeps integers and doubles apart,
 * while compare() ranks both as numbers.
 */
#include "Cloud/Value.h"

#include <cmath>
#include <cstdint>

namespace cloud {

namespace {
// Accessors that return references need an object that outlives the call when the type does not
// fit; these constants serve every such read.
const std::string emptyString;
const Value::List emptyList;
const Value::Map emptyMap;
const Value nullValue;
} // namespace

Value::Value(std::string value)
    : type_(Type::string), string_(std::make_shared<const std::string>(std::move(value))) {}
Value::Value(List value) : type_(Type::list), list_(std::make_shared<const List>(std::move(value))) {}
Value::Value(Map value) : type_(Type::map), map_(std::make_shared<const Map>(std::move(value))) {}

// The range is tested before the cast because a value beyond it has no signed equivalent: 2^63
// becomes 2^63 - 1 instead of a negative number.
Value::Value(unsigned long value)
    : type_(Type::integer),
      integer_(value > static_cast<unsigned long>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value)) {
}

double Value::asDouble(double fallback) const {
    if (isDouble()) return real_;
    // Integers beyond 2^53 in magnitude may be rounded here.
    if (isInteger()) return static_cast<double>(integer_);
    return fallback;
}

const std::string& Value::asString() const {
    return isString() ? *string_ : emptyString;
}

std::string Value::asString(const std::string& fallback) const {
    return isString() ? *string_ : fallback;
}

const Value::List& Value::asList() const {
    return isList() ? *list_ : emptyList;
}

const Value::Map& Value::asMap() const {
    return isMap() ? *map_ : emptyMap;
}

std::vector<std::string> Value::asStringList() const {
    std::vector<std::string> out;
    if (!isList()) return out;
    out.reserve(list_->size());
    for (const auto& item : *list_) {
        // One element of another type discards the whole result: ["a", 1] gives an empty list, not
        // ["a"].
        if (!item.isString()) return {};
        out.push_back(item.asString());
    }
    return out;
}

// Lookups can be chained, since a missing step yields null and indexing null yields null again. A
// key that holds null reads the same as an absent one; contains() tells them apart. A found entry
// lives inside the shared map, so the reference is good only while some Value still holds that
// map.
const Value& Value::operator[](const std::string& key) const {
    if (!isMap()) return nullValue;
    auto found = map_->find(key);
    return found == map_->end() ? nullValue : found->second;
}

bool Value::contains(const std::string& key) const {
    return isMap() && map_->count(key) > 0;
}

bool operator==(const Value& a, const Value& b) {
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
    case Value::Type::null:
        return true;
    case Value::Type::boolean:
        return a.boolean_ == b.boolean_;
    case Value::Type::integer:
        return a.integer_ == b.integer_;
    case Value::Type::real:
        return a.real_ == b.real_;
    case Value::Type::string:
        return *a.string_ == *b.string_;
    case Value::Type::list:
        // Copies of a Value share one list, so the pointer test settles them without walking the
        // elements.
        return a.list_ == b.list_ || *a.list_ == *b.list_;
    case Value::Type::map:
        return a.map_ == b.map_ || *a.map_ == *b.map_;
    }
    return false;
}

namespace {
// Integer and real share a rank so that compare() goes on to their numeric values instead of
// separating them by type.
int typeRank(Value::Type type) {
    switch (type) {
    case Value::Type::null:
        return 0;
    case Value::Type::boolean:
        return 1;
    case Value::Type::integer:
    case Value::Type::real:
        return 2;
    case Value::Type::string:
        return 3;
    case Value::Type::list:
        return 4;
    case Value::Type::map:
        return 5;
    }
    return 6;
}

std::weak_ordering compareNumbers(const Value& a, const Value& b) {
    // Two integers are compared as integers because doubles would merge large neighbours such as
    // 2^53 and 2^53 + 1.
    if (a.isInteger() && b.isInteger()) return a.asInteger() <=> b.asInteger();
    double x = a.asDouble(), y = b.asDouble();
    // NaN sorts before every other number so the order stays total.
    if (std::isnan(x) || std::isnan(y)) {
        if (std::isnan(x) && std::isnan(y)) return std::weak_ordering::equivalent;
        return std::isnan(x) ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (x < y) return std::weak_ordering::less;
    if (x > y) return std::weak_ordering::greater;
    // Reached by equal numbers of mixed type too: integer 3 and double 3.0 tie here although ==
    // tells them apart.
    return std::weak_ordering::equivalent;
}
} // namespace

std::weak_ordering Value::compare(const Value& a, const Value& b) {
    int ra = typeRank(a.type_), rb = typeRank(b.type_);
    // Past this point both sides have the same rank, so each case can read the matching member of
    // both.
    if (ra != rb) return ra <=> rb;
    switch (a.type_) {
    case Type::null:
        return std::weak_ordering::equivalent;
    case Type::boolean:
        return a.boolean_ <=> b.boolean_;
    case Type::integer:
    case Type::real:
        return compareNumbers(a, b);
    case Type::string: {
        int c = a.string_->compare(*b.string_);
        return c < 0   ? std::weak_ordering::less
               : c > 0 ? std::weak_ordering::greater
                       : std::weak_ordering::equivalent;
    }
    case Type::list: {
        const auto &x = *a.list_, &y = *b.list_;
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            auto c = compare(x[i], y[i]);
            if (c != 0) return c;
        }
        // With no difference in the shared part the shorter list comes first: [1] before [1, 0],
        // but [1, 9] before [2].
        return x.size() <=> y.size();
    }
    case Type::map: {
        auto i = a.map_->begin(), j = b.map_->begin();
        // Entries are walked in key order and the key is compared before its value, so {"a": 2}
        // comes before {"b": 1}. When one map runs out without a difference, the smaller one comes
        // first.
        for (; i != a.map_->end() && j != b.map_->end(); ++i, ++j) {
            int k = i->first.compare(j->first);
            if (k != 0) return k < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
            auto c = compare(i->second, j->second);
            if (c != 0) return c;
        }
        return a.map_->size() <=> b.map_->size();
    }
    }
    return std::weak_ordering::equivalent;
}

const char* Value::typeName(Type type) {
    switch (type) {
    case Type::null:
        return "null";
    case Type::boolean:
        return "boolean";
    case Type::integer:
        return "integer";
    case Type::real:
        return "double";
    case Type::string:
        return "string";
    case Type::list:
        return "list";
    case Type::map:
        return "map";
    }
    return "unknown";
}

} // namespace cloud
