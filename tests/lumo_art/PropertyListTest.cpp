/*
 * Checks how CreationHistory encodes and decodes binary property lists, with libplist as an
 * independent oracle. One test has libplist read bytes that CreationHistory wrote and another has
 * CreationHistory read bytes from libplist, so a mistake shared by its own encoder and decoder
 * cannot cancel itself out. The remaining tests feed in wrong shapes, invalid UTF-8, an array that
 * refers to itself and randomly damaged bytes, and expect an error or a bounded result. Tree roots
 * are held in PlistPtr, while nodes put into a tree belong to their parent and must not be freed
 * on their own.
 */
#include "Kit/Foundation/PropertyListReader.h"
#include "Kit/Foundation/PropertyListWriter.h"
#include "Lumo/art/CreationHistory.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <chrono>
#include <memory>
#include <random>

using namespace lumo;
using namespace std::chrono;

namespace {

// Binary property lists count dates from 1 January 2001 UTC, the clock in the records from 1970.
// This is the distance between the two in seconds.
constexpr std::int64_t kReferenceUnix = 978307200;

// plist_free releases a node with all its children, so only a root may be held this way.
// unique_ptr skips the deleter for null, which makes an empty PlistPtr a valid result of a failed
// read.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The root stays null when libplist rejects the bytes, so a caller has to assert on the returned
// pointer before walking the tree.
PlistPtr oracleRead(const std::vector<std::uint8_t>& bytes) {
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), std::uint32_t(bytes.size()), &root);
    return PlistPtr(root);
}

// libplist allocates the buffer, so the bytes are copied into the vector before plist_to_bin_free
// gives it back.
std::vector<std::uint8_t> oracleWrite(plist_t root) {
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    std::vector<std::uint8_t> bytes(bin, bin + length);
    plist_to_bin_free(bin);
    return bytes;
}

// An absent key and a value of another type both come back as "<missing>", so a comparison fails
// with readable text. libplist hands out its own copy of the string, which has to be freed here.
std::string oracleString(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return "<missing>";
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text(value);
    free(value);
    return text;
}

// Derives each field from n so that a mismatch points to its record: record(7, …) has the id
// "ID-7" and is upscaled because 7 is odd. The date and the result can be left out, as both are
// optional in the history.
MyPhotoPrompt record(int n, std::optional<kit::SystemTime> date, bool withResult = true) {
    MyPhotoPrompt prompt;
    prompt.photoId = "ID-" + std::to_string(n);
    prompt.promptPhotoUrl = "file:///data/Documents/ID-" + std::to_string(n) + "/PromptPhoto.jpg";
    prompt.promptText = "prompt number " + std::to_string(n);
    if (withResult) prompt.result = Result{"https://example.test/" + std::to_string(n) + ".png"};
    prompt.upscaled = n % 2 == 1;
    prompt.createDate = date;
    return prompt;
}

kit::SystemTime at(std::int64_t unixSeconds) {
    return kit::SystemTime(seconds(unixSeconds));
}

} // namespace

TEST(PropertyList, OracleReadsWhatWeWrite) {
    std::vector<MyPhotoPrompt> list;
    // The two remainders mix the optional fields: record 0 has neither, 1 has both, 3 has a result
    // without a date and 5 a date without a result. 300 dictionaries also exceed 255 objects, so
    // references no longer fit in one byte.
    for (int i = 0; i < 300; ++i)
        list.push_back(record(i, i % 3 ? std::optional(at(1700000000 + i)) : std::nullopt, i % 5));
    // Text beyond ASCII is stored as UTF-16, where the cat emoji takes a surrogate pair, and a
    // length of fifteen or more no longer fits in the marker byte. The empty string below is the
    // other extreme.
    list[7].promptText = "Ünïcödé prompt, 日本の猫 🐱, and a long tail to pass fifteen units";
    list[8].promptText = "";
    std::string error;
    auto bytes = CreationHistory::encodePromptList(list, error);
    ASSERT_TRUE(bytes) << error;

    auto root = oracleRead(*bytes);
    ASSERT_TRUE(root);
    ASSERT_EQ(plist_get_node_type(root.get()), PLIST_ARRAY);
    ASSERT_EQ(plist_array_get_size(root.get()), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        plist_t dict = plist_array_get_item(root.get(), std::uint32_t(i));
        ASSERT_EQ(plist_get_node_type(dict), PLIST_DICT);
        EXPECT_EQ(oracleString(dict, "photoId"), list[i].photoId);
        EXPECT_EQ(oracleString(dict, "promptPhotoUrl"), list[i].promptPhotoUrl);
        EXPECT_EQ(oracleString(dict, "promptText"), list[i].promptText);
        std::uint8_t upscaled = 2;
        plist_get_bool_val(plist_dict_get_item(dict, "upscaled"), &upscaled);
        EXPECT_EQ(upscaled != 0, list[i].upscaled);
        plist_t result = plist_dict_get_item(dict, "result");
        EXPECT_EQ(result != nullptr, list[i].result.has_value());
        if (result) {
            EXPECT_EQ(oracleString(result, "resultImage"), list[i].result->resultImage);
        }
        plist_t date = plist_dict_get_item(dict, "createDate");
        ASSERT_EQ(date != nullptr, list[i].createDate.has_value());
        if (date) {
            // libplist reports seconds since 2001. Record 1 reads as 721692801, and adding
            // 978307200 gives back 1700000001.
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(date, &sec, &usec);
            EXPECT_EQ(sec + kReferenceUnix,
                      duration_cast<seconds>(list[i].createDate->time_since_epoch()).count());
        }
    }
}

// The records vary by index so that the checks at the end can pick out one case each: 4 has a
// result, 5 has none but is upscaled, 6 has a date and 7 has none. Record 3 carries accented text
// and a character outside the 16-bit range.
TEST(PropertyList, WeReadWhatTheOracleWrites) {
    PlistPtr root(plist_new_array());
    for (int i = 0; i < 40; ++i) {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "photoId", plist_new_string(("P" + std::to_string(i)).c_str()));
        plist_dict_set_item(dict, "promptPhotoUrl", plist_new_string("file:///x/PromptPhoto.jpg"));
        plist_dict_set_item(dict, "promptText", plist_new_string(i == 3 ? "café ☕ 𝄞" : "a cat"));
        plist_dict_set_item(dict, "upscaled", plist_new_bool(i % 2));
        if (i % 4 == 0) {
            plist_t result = plist_new_dict();
            plist_dict_set_item(result, "resultImage", plist_new_string("https://r.test/a.png"));
            plist_dict_set_item(dict, "result", result);
        }
        if (i % 3 == 0) plist_dict_set_item(dict, "createDate", plist_new_date(700000000 + i, 0));
        // The array takes over the dictionary, as the dictionary took over its values, so freeing
        // root releases everything.
        plist_array_append_item(root.get(), dict);
    }
    std::string error;
    auto decoded = CreationHistory::decodePromptList(oracleWrite(root.get()), error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->size(), 40u);
    EXPECT_EQ((*decoded)[3].promptText, "café ☕ 𝄞");
    EXPECT_EQ((*decoded)[4].result, Result{"https://r.test/a.png"});
    EXPECT_FALSE((*decoded)[5].result);
    EXPECT_TRUE((*decoded)[5].upscaled);
    EXPECT_EQ((*decoded)[6].createDate, at(700000006 + kReferenceUnix));
    EXPECT_FALSE((*decoded)[7].createDate);
}

// The seed is larger than 32 bits can hold, so a narrowed integer would show up in either
// direction. Decoding starts from bytes that libplist wrote again, not from the encoder's own
// output.
TEST(PropertyList, ModelListRoundTripsThroughOracle) {
    PickCategoryModel model{
        "doc-1", "female", "https://i.test/1.jpg", "business suit", "a portrait", "blurry", 4, 123456789012};
    std::string error;
    auto bytes = CreationHistory::encodeModelList(std::vector{model}, error);
    ASSERT_TRUE(bytes) << error;
    auto root = oracleRead(*bytes);
    plist_t dict = plist_array_get_item(root.get(), 0);
    EXPECT_EQ(oracleString(dict, "negativePrompt"), "blurry");
    std::uint64_t seed = 0;
    plist_get_uint_val(plist_dict_get_item(dict, "seed"), &seed);
    EXPECT_EQ(seed, 123456789012u);

    auto back = CreationHistory::decodeModelList(oracleWrite(root.get()), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, std::vector{model});
}

// Every case starts from the same valid record and changes one thing, so a rejection can only come
// from that change. The base record has no result and no date, since those may be absent; when
// present, they must still have the right type.
TEST(PropertyList, WrongShapesAreDecodingErrors) {
    struct Case {
        const char* name;
        std::function<void(plist_t dict)> change;
    };
    const Case cases[] = {
        {"no upscaled", [](plist_t d) { plist_dict_remove_item(d, "upscaled"); }},
        {"upscaled as text", [](plist_t d) { plist_dict_set_item(d, "upscaled", plist_new_string("yes")); }},
        {"photoId as number", [](plist_t d) { plist_dict_set_item(d, "photoId", plist_new_uint(3)); }},
        {"result without image", [](plist_t d) { plist_dict_set_item(d, "result", plist_new_dict()); }},
        {"date as text", [](plist_t d) { plist_dict_set_item(d, "createDate", plist_new_string("today")); }},
    };
    for (const auto& c : cases) {
        PlistPtr root(plist_new_array());
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "photoId", plist_new_string("A"));
        plist_dict_set_item(dict, "promptPhotoUrl", plist_new_string("u"));
        plist_dict_set_item(dict, "promptText", plist_new_string("t"));
        plist_dict_set_item(dict, "upscaled", plist_new_bool(0));
        // Runs while the dictionary is still complete; setting a key that exists replaces its
        // value.
        c.change(dict);
        plist_array_append_item(root.get(), dict);
        std::string error;
        EXPECT_FALSE(CreationHistory::decodePromptList(oracleWrite(root.get()), error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    // Two bytes are too short even for the file header. After that comes a well-formed list whose
    // top object is a dictionary where an array is expected.
    EXPECT_FALSE(CreationHistory::decodePromptList(std::vector<std::uint8_t>{'b', 'p'}, error));
    PlistPtr notArray(plist_new_dict());
    EXPECT_FALSE(CreationHistory::decodePromptList(oracleWrite(notArray.get()), error));
}

TEST(PropertyList, InvalidUtf8FailsEncoding) {
    auto bad = record(1, std::nullopt);
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and not a continuation byte, so
    // the text cannot be converted.
    bad.promptText = std::string("broken \xC3\x28 text");
    std::string error;
    EXPECT_FALSE(CreationHistory::encodePromptList(std::vector{bad}, error));
    EXPECT_FALSE(error.empty());
}

TEST(PropertyList, CraftedInputCannotLoopOrOverread) {
    // An array that holds itself: the decoder looks one level down only, so it fails cleanly.
    kit::BinaryPlistWriter writer;
    // The empty array is written first and becomes object 0. After the eight header bytes it takes
    // offset 8, which puts the outer array's marker at 9 and its single reference at 10. The
    // assertion below pins this layout before the reference is patched.
    auto inner = writer.array({});
    auto bytes = *writer.finish(writer.array(std::vector<kit::BinaryPlistWriter::Ref>{inner}));
    ASSERT_EQ(bytes[9], 0xA1); // object 1, the top, is [object 0] …
    bytes[10] = 1;             // … and now [object 1]
    std::string error;
    EXPECT_FALSE(CreationHistory::decodePromptList(bytes, error));

    // Mutations and truncations of a real history must fail or decode, never crash (ASan watches).
    std::vector<MyPhotoPrompt> list;
    for (int i = 0; i < 20; ++i)
        list.push_back(record(i, at(1700000000 + i), i % 2));
    list[3].promptText = "ümlaut text that is longer than fifteen";
    auto valid = *CreationHistory::encodePromptList(list, error);
    // The fixed seed makes every run damage the same bytes, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 4000; ++round) {
        auto data = valid;
        int flips = 1 + int(random() % 8);
        for (int f = 0; f < flips; ++f) {
            // In the aimed half the position lies within the last 120 bytes, and min keeps it
            // inside the data if there are fewer.
            auto position = random() % data.size();
            // Aim at the trailer and offset table half the time: that is where lengths live.
            if (random() % 2) position = data.size() - 1 - random() % std::min<std::size_t>(data.size(), 120);
            data[position] = std::uint8_t(random());
        }
        // Every tenth round also cuts the damaged data at a random length, which may be zero.
        if (round % 10 == 0) data.resize(random() % data.size());
        auto decoded = CreationHistory::decodePromptList(data, error);
        // Damage that only touches text can still decode. Even then the list may not claim more
        // records than the 20 that were encoded.
        if (decoded) {
            EXPECT_LE(decoded->size(), list.size());
        }
        (void)CreationHistory::decodeModelList(data, error);
    }
}
