/*
 * Pins down the rules of the cloud data model: which paths are legal, how values keep their types,
 * how JSON carries them and how a query picks documents. The tests build on each other's rules:
 * JSON parsing must yield the same integer, double and text distinction that values compare by,
 * and queries filter and sort on those values. Snapshots and queries both rest on parsed paths,
 * where the number of segments tells a collection from a document. Everything runs in memory on
 * literal input, so no order between tests matters.
 */
#include "Cloud/Json.h"
#include "Cloud/Path.h"
#include "Cloud/Query.h"
#include "Cloud/Value.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace cloud;

namespace {

struct PathCase {
    std::string text;
    bool valid;
    bool document;
};

TEST(CloudPath, AcceptsAlternatingSegmentsAndRejectsUnsafeOnes) {
    // An odd number of segments names a collection and an even number a document:
    // "userModels/u1/models" has three, so it is a collection. The length limit shown here is per
    // segment: 257 characters fail, while "a/" plus 256 passes although the whole text is 258
    // long. The row with an embedded NUL passes its length, 5, because a plain literal would end
    // at the NUL and become the valid path "a/b".
    const std::array cases{
        PathCase{"userModels", true, false},
        PathCase{"userModels/u1", true, true},
        PathCase{"userModels/u1/models", true, false},
        PathCase{"userModels/u1/models/m1/packs/p-2", true, true},
        PathCase{"fcmTokens/abc DEF", true, true},
        PathCase{"", false, false},
        PathCase{"/userModels", false, false},
        PathCase{"userModels/", false, false},
        PathCase{"userModels//models", false, false},
        PathCase{"userModels/./models", false, false},
        PathCase{"userModels/../etc", false, false},
        PathCase{"..", false, false},
        PathCase{std::string("user\nModels"), false, false},
        PathCase{std::string("a/b\x7f"), false, false},
        PathCase{std::string("a/b\0c", 5), false, false},
        PathCase{std::string(257, 'x'), false, false},
        PathCase{"a/" + std::string(256, 'x'), true, true},
    };
    for (const auto& c : cases) {
        auto path = Path::parse(c.text);
        EXPECT_EQ(path.has_value(), c.valid) << "\"" << c.text << "\"";
        // The kind is checked only for accepted paths, so the last column of a rejected row has no
        // effect.
        if (path) {
            EXPECT_EQ(path->isDocument(), c.document) << c.text;
            EXPECT_EQ(path->isCollection(), !c.document) << c.text;
            EXPECT_EQ(path->string(), c.text);
        }
    }
}

TEST(CloudPath, RejectsOverLongPathsAndTooManySegments) {
    std::string longPath;
    while (longPath.size() <= Path::maxLength)
        longPath += "abcdefghij/";
    // Each round of the loop ends in a slash. The final "x" closes the path with a real segment,
    // so length is what gets reported rather than an empty last segment.
    longPath += "x";
    std::string error;
    EXPECT_FALSE(Path::parse(longPath, &error));
    EXPECT_EQ(error, "path too long");

    std::string many;
    // Counting from 0 up to and including the maximum gives one segment more than allowed, and the
    // slash is left out before the first one.
    for (std::size_t i = 0; i <= Path::maxSegments; ++i)
        many += (i ? "/" : "") + std::string("s");
    EXPECT_FALSE(Path::parse(many));
}

TEST(CloudPath, ParentChildAndPrefix) {
    auto pack = *Path::parse("userModels/u1/models/m1/packs/p1");
    EXPECT_EQ(pack.id(), "p1");
    EXPECT_EQ(pack.parent().string(), "userModels/u1/models/m1/packs");
    EXPECT_EQ(pack.parent().parent().string(), "userModels/u1/models/m1");
    EXPECT_EQ(pack.segments().size(), 6u);
    EXPECT_TRUE(pack.hasPrefix(*Path::parse("userModels/u1")));
    EXPECT_FALSE(pack.hasPrefix(*Path::parse("userModels/u10")));
    auto models = *Path::parse("userModels/u1/models");
    EXPECT_EQ(models.child("m1")->string(), "userModels/u1/models/m1");
    // A child must be exactly one legal segment. "a/b" would add two levels at once and turn a
    // collection path into another collection path.
    EXPECT_FALSE(models.child(".."));
    EXPECT_FALSE(models.child("a/b"));
    // The root is its own parent, so climbing upwards ends there instead of failing.
    EXPECT_TRUE(Path().parent().isRoot());
}

TEST(CloudValue, IntegerDoubleAndTextAreDistinct) {
    EXPECT_NE(Value(3), Value("3"));
    EXPECT_NE(Value(3), Value(3.0));
    EXPECT_EQ(Value(3), Value(std::int64_t{3}));
    // Reading a value as another type does not convert it but gives the fallback: 0 or empty text
    // by default, or the argument, as with the 7 below. The exception here is an integer read as a
    // double.
    EXPECT_EQ(Value("3").asInteger(), 0);
    EXPECT_EQ(Value(3).asString(), "");
    EXPECT_EQ(Value(true).asInteger(7), 7);
    EXPECT_DOUBLE_EQ(Value(3).asDouble(), 3.0);
    Value list(Value::List{"a", "b", 1});
    EXPECT_TRUE(list.asStringList().empty()) << "a list with a non-text element is not a list of texts";
    EXPECT_EQ(Value(Value::List{"a", "b"}).asStringList(), (std::vector<std::string>{"a", "b"}));
    Value map(Value::Map{{"k", 1}});
    EXPECT_EQ(map["k"], Value(1));
    EXPECT_TRUE(map["missing"].isNull());
    // Looking up a key in something that is not a map gives null, just as a missing key does.
    EXPECT_TRUE(Value(5)["k"].isNull());
}

TEST(CloudValue, CompareOrdersAcrossTypesAndNumbers) {
    // Across types the order is null, boolean, number, text, whatever the contents: true sorts
    // before -5, and 1e300 before the empty text.
    EXPECT_TRUE(Value::compare(Value(), Value(false)) < 0);
    EXPECT_TRUE(Value::compare(Value(true), Value(-5)) < 0);
    EXPECT_TRUE(Value::compare(Value(2), Value(2.5)) < 0);
    // Ordering compares numbers by amount, so 2 and 2.0 tie here although equality keeps integers
    // and doubles apart. A result of 0 therefore does not mean the values are equal.
    EXPECT_TRUE(Value::compare(Value(2), Value(2.0)) == 0);
    EXPECT_TRUE(Value::compare(Value(1e300), Value("")) < 0);
    // Dates written with fixed-width fields and the same offset sort by time as plain text; here
    // "09" against "14" decides.
    EXPECT_TRUE(Value::compare(Value("2024-03-05 09:15:00 +0000"), Value("2024-03-05 14:07:09 +0000")) < 0);
}

TEST(CloudJson, NumbersWithoutFractionOrExponentAreIntegers) {
    struct Case {
        const char* text;
        Value expected;
    };
    const std::array cases{
        Case{"3", Value(3)},
        Case{"-42", Value(-42)},
        Case{"3.0", Value(3.0)},
        Case{"1e2", Value(100.0)},
        Case{"\"3\"", Value("3")},
        Case{"9223372036854775807", Value(std::int64_t{9223372036854775807})},
        Case{"null", Value()},
        Case{"[1,\"x\",true]", Value(Value::List{1, "x", true})},
        Case{"{\"a\":{\"b\":[2.5]}}", Value(Value::Map{{"a", Value::Map{{"b", Value::List{2.5}}}}})},
    };
    for (const auto& c : cases) {
        auto value = json::parseValue(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
        EXPECT_EQ(value->type(), c.expected.type()) << c.text;
    }
    EXPECT_EQ(json::dump(Value(3)), "3");
    // The ".0" must be written out, since a bare 3 would be read back as an integer.
    EXPECT_EQ(json::dump(Value(3.0)), "3.0");
    EXPECT_EQ(json::dump(Value("3")), "\"3\"");
    // Round trip keeps the integer/double/text distinction.
    Value mixed(Value::Map{{"i", 3}, {"d", 3.0}, {"s", "3"}});
    EXPECT_EQ(*json::parseValue(json::dump(mixed)), mixed);
}

TEST(CloudJson, RefusesNestingBeyondTheBoundWithoutRecursing) {
    std::string error;
    // Exactly the maximum depth is still accepted; one level more is refused, so the bound is
    // inclusive.
    std::string ok = std::string(json::maxDepth, '[') + std::string(json::maxDepth, ']');
    EXPECT_TRUE(json::parse(ok, &error)) << error;
    std::string deep = std::string(json::maxDepth + 1, '[') + std::string(json::maxDepth + 1, ']');
    EXPECT_FALSE(json::parse(deep, &error));
    EXPECT_EQ(error, "JSON nested too deep");
    // 100,000 levels would crash a recursive copy or dump; refused in the pre-scan.
    std::string huge = std::string(100000, '{');
    EXPECT_FALSE(json::parse(huge, &error));
    // Brackets inside strings do not count, escaped quotes do not end a string.
    std::string inString = "{\"k\":\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"}";
    EXPECT_TRUE(json::parse(inString, &error)) << error;
    EXPECT_FALSE(json::parse("{\"a\":", &error));
    EXPECT_EQ(error, "malformed JSON");
}

TEST(CloudJson, DocumentsRoundTrip) {
    DocumentSnapshot doc{
        *Path::parse("userModels/u1/models/m1"), true, {{"status", 1}, {"gender", "female"}}};
    auto json = json::documentToJson(doc);
    EXPECT_EQ(json["id"], "m1");
    EXPECT_EQ(*json::documentFromJson(json), doc);
    auto collection = *Path::parse("userModels/u1/models");
    // An entry without a path gets one from the collection passed in: "userModels/u1/models" and
    // "m2" are joined. The id goes through the same segment rules, which is why ".." is refused
    // below.
    nlohmann::json byId = {{"id", "m2"}, {"fields", {{"status", 3}}}};
    auto fromId = json::documentFromJson(byId, &collection);
    ASSERT_TRUE(fromId);
    EXPECT_EQ(fromId->path.string(), "userModels/u1/models/m2");
    EXPECT_FALSE(json::documentFromJson(nlohmann::json{{"id", ".."}}, &collection));
    EXPECT_FALSE(json::documentFromJson(nlohmann::json{{"path", "userModels/u1/models/m1"}, {"fields", 3}}));
}

// Puts a document into the collection "c" that the queries below name. The id must be a legal
// segment, because the parse result is used unchecked.
DocumentSnapshot doc(const std::string& id, Fields fields) {
    return DocumentSnapshot{*Path::parse("c/" + id), true, std::move(fields)};
}

TEST(CloudQuery, FiltersOrdersAndLimits) {
    std::vector<DocumentSnapshot> docs{
        doc("a", {{"gender", "female"}, {"n", 3}}),   doc("b", {{"gender", "male"}, {"n", 1}}),
        doc("c", {{"gender", "female"}, {"n", 2}}),   doc("d", {{"gender", "female"}}),
        doc("e", {{"gender", "female"}, {"n", "1"}}),
    };
    // Joins the one-letter ids, so a single string shows both which documents came back and in
    // what order.
    auto ids = [](const std::vector<DocumentSnapshot>& ds) {
        std::string out;
        for (const auto& d : ds)
            out += d.id();
        return out;
    };
    EXPECT_EQ(ids(Query("c").apply(docs)), "abcde");
    EXPECT_EQ(ids(Query("c").whereEqualTo("gender", "female").apply(docs)), "acde");
    // Documents without the order field are left out; numbers sort before texts.
    EXPECT_EQ(ids(Query("c").orderBy("n").apply(docs)), "bcae");
    // Descending turns the whole order round, texts included: "1" from e, then 3, 2 and 1.
    // Document d, which has no "n", stays out.
    EXPECT_EQ(ids(Query("c").orderBy("n", true).apply(docs)), "eacb");
    // Equality respects type, so the text "1" in e does not match the integer 1.
    EXPECT_EQ(ids(Query("c").whereEqualTo("n", 1).apply(docs)), "b");
    // The filter leaves a, c, d and e; ordering drops d and gives c, a, e; the limit keeps the
    // first two.
    EXPECT_EQ(ids(Query("c").whereEqualTo("gender", "female").orderBy("n").limit(2).apply(docs)), "ca");
    // Zero is a real limit that returns nothing, not a sign for "no limit".
    EXPECT_EQ(ids(Query("c").limit(0).apply(docs)), "");

    EXPECT_TRUE(Query("c").validate());
    // A query needs a collection, and "c/d" is a document. Bad arguments are accepted while the
    // query is being built and show up when it is validated.
    EXPECT_FALSE(Query("c/d").validate());
    EXPECT_FALSE(Query("c/../d").validate());
    EXPECT_FALSE(Query("c").orderBy("").validate());
    EXPECT_FALSE(Query("c").limit(-1).validate());
}

} // namespace
