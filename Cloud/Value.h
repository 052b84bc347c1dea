#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cloud {

class Value;
using Fields = std::map<std::string, Value>;

// One document value: null, boolean, 64-bit integer, double, text, list or map.
// Values are immutable; lists and maps are shared between copies, so copying is cheap
// and a Value may be read from several threads at once.
// The integer 3, the double 3.0 and the text "3" are three different values.
class Value {
  public:
    using List = std::vector<Value>;
    using Map = std::map<std::string, Value>;
    enum class Type { null, boolean, integer, real, string, list, map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : type_(Type::boolean), boolean_(value) {}
    Value(int value) : type_(Type::integer), integer_(value) {}
    Value(long value) : type_(Type::integer), integer_(value) {}
    Value(long long value) : type_(Type::integer), integer_(value) {}
    Value(unsigned value) : type_(Type::integer), integer_(value) {}
    // Counts and sizes; values above the 64-bit signed range are clamped to its maximum.
    Value(unsigned long value);
    Value(double value) : type_(Type::real), real_(value) {}
    Value(const char* value) : type_(Type::string), string_(std::make_shared<const std::string>(value)) {}
    Value(std::string value);
    Value(List value);
    Value(Map value);

    [[nodiscard]] Type type() const { return type_; }
    [[nodiscard]] bool isNull() const { return type_ == Type::null; }
    [[nodiscard]] bool isBool() const { return type_ == Type::boolean; }
    [[nodiscard]] bool isInteger() const { return type_ == Type::integer; }
    [[nodiscard]] bool isDouble() const { return type_ == Type::real; }
    [[nodiscard]] bool isNumber() const { return isInteger() || isDouble(); }
    [[nodiscard]] bool isString() const { return type_ == Type::string; }
    [[nodiscard]] bool isList() const { return type_ == Type::list; }
    [[nodiscard]] bool isMap() const { return type_ == Type::map; }

    // Typed reads with a default: a value of another type reads as the default, never converted
    // (a text "3" is not the integer 3). asDouble also reads integers.
    [[nodiscard]] bool asBool(bool fallback = false) const { return isBool() ? boolean_ : fallback; }
    [[nodiscard]] std::int64_t asInteger(std::int64_t fallback = 0) const {
        return isInteger() ? integer_ : fallback;
    }
    [[nodiscard]] double asDouble(double fallback = 0) const;
    [[nodiscard]] const std::string& asString() const; // empty text unless a text
    [[nodiscard]] std::string asString(const std::string& fallback) const;
    [[nodiscard]] const List& asList() const; // empty unless a list
    [[nodiscard]] const Map& asMap() const;   // empty unless a map
    // Every element a text; the empty list otherwise.
    [[nodiscard]] std::vector<std::string> asStringList() const;

    // A map's entry, or null when absent or when this is not a map.
    [[nodiscard]] const Value& operator[](const std::string& key) const;
    [[nodiscard]] bool contains(const std::string& key) const;

    // Same type and same contents (integer 3 and double 3.0 are not equal).
    friend bool operator==(const Value& a, const Value& b);

    // A total order for sorting query results: null < boolean < number < text < list < map;
    // integers and doubles compare by numeric value, texts bytewise.
    [[nodiscard]] static std::weak_ordering compare(const Value& a, const Value& b);

    [[nodiscard]] static const char* typeName(Type type);

  private:
    Type type_ = Type::null;
    bool boolean_ = false;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::shared_ptr<const std::string> string_;
    std::shared_ptr<const List> list_;
    std::shared_ptr<const Map> map_;
};

} // namespace cloud
