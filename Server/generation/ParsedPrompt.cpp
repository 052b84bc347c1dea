/*
 * Breaks a prompt into lower-case words, lifts the art style out of it, and reduces what is left
 * to matching terms, a colour, a time of day and a hash. parse() drives the work in a fixed order:
 * style phrase, word split, bare style word, terms, hash. Each word goes through term(), which
 * drops fillers, takes off the plural and then folds the singular through constant tables. The
 * photo index passes its tags through the same term(), so a change to a table shifts both sides of
 * the match together. Nothing here keeps state between calls.
 */
#include "Server/generation/ParsedPrompt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace server {

// Folds each byte into the running value by XOR, then multiplication that wraps at 64 bits.
// Passing one call's result as the next call's seed hashes several pieces as one sequence, and
// empty text returns the seed unchanged.
std::uint64_t fnv1a(std::string_view text, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes from 0x80 up.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

using Pair = std::pair<std::string_view, std::string_view>;

// Words that say how a picture should look or be made, not what it shows.
constexpr std::string_view fillers[] = {
    "a",         "an",        "the",      "of",         "in",          "on",          "at",
    "by",        "with",      "and",      "or",         "to",          "from",        "for",
    "under",     "over",      "among",    "into",       "through",     "is",          "are",
    "very",      "highly",    "detailed", "intricate",  "intricately", "4k",          "8k",
    "hd",        "render",    "octane",   "unreal",     "engine",      "trending",    "artstation",
    "cinematic", "realistic", "photo",    "photograph", "picture",     "image",       "style",
    "beautiful", "cute",      "concept",  "art",        "digital",     "painting",    "illustration",
    "sharp",     "focus",     "smooth",   "vfx",        "aesthetic",   "quality",     "masterpiece",
    "ultra",     "full",      "its",      "giant",      "three",       "dimensional", "hyperrealistic",
    "slow"};

// Plurals that are not the word plus "s".
constexpr Pair irregulars[] = {{"leaves", "leaf"},    {"wolves", "wolf"},   {"knives", "knife"},
                               {"shelves", "shelf"},  {"people", "person"}, {"children", "child"},
                               {"men", "man"},        {"women", "woman"},   {"mice", "mouse"},
                               {"geese", "goose"},    {"teeth", "tooth"},   {"feet", "foot"},
                               {"nebulae", "nebula"}, {"woods", "forest"}};

// A small table of the words people use for what the photographs show, folded into the word
// their tags use. Looked up after the plural is taken off.
constexpr Pair synonyms[] = {
    {"kitten", "cat"},
    {"kitty", "cat"},
    {"puppy", "dog"},
    {"doggy", "dog"},
    {"hound", "dog"},
    {"ocean", "sea"},
    {"seaside", "beach"},
    {"seashore", "beach"},
    {"coastline", "coast"},
    {"surf", "wave"},
    {"woodland", "forest"},
    {"rainforest", "jungle"},
    {"pine", "forest"},
    {"oak", "tree"},
    {"maple", "tree"},
    {"snowy", "snow"},
    {"snowfall", "snow"},
    {"snowflake", "snow"},
    {"frozen", "ice"},
    {"icy", "ice"},
    {"starry", "star"},
    {"starlight", "star"},
    {"milkyway", "galaxy"},
    {"milky", "galaxy"},
    {"cosmos", "space"},
    {"cosmic", "space"},
    {"universe", "space"},
    {"outer", "space"},
    {"planet", "space"},
    {"astronomy", "space"},
    {"rose", "flower"},
    {"tulip", "flower"},
    {"lily", "flower"},
    {"orchid", "flower"},
    {"lotus", "flower"},
    {"peony", "flower"},
    {"blossom", "flower"},
    {"bloom", "flower"},
    {"blooming", "flower"},
    {"floral", "flower"},
    {"bouquet", "flower"},
    {"daisy", "flower"},
    {"mountainous", "mountain"},
    {"alp", "mountain"},
    {"alpine", "mountain"},
    {"summit", "peak"},
    {"sunrise", "dawn"},
    {"daybreak", "dawn"},
    {"sundown", "sunset"},
    {"twilight", "dusk"},
    {"evening", "dusk"},
    {"midnight", "night"},
    {"nighttime", "night"},
    {"moonlit", "night"},
    {"moonlight", "night"},
    {"noon", "day"},
    {"midday", "day"},
    {"daytime", "day"},
    {"metropolis", "city"},
    {"downtown", "city"},
    {"skyline", "city"},
    {"urban", "city"},
    {"cityscape", "city"},
    {"skyscraper", "building"},
    {"avenue", "street"},
    {"automobile", "car"},
    {"bike", "bicycle"},
    {"ship", "boat"},
    {"sailboat", "boat"},
    {"yacht", "boat"},
    {"canoe", "boat"},
    {"rowboat", "boat"},
    {"apple", "fruit"},
    {"banana", "fruit"},
    {"strawberry", "fruit"},
    {"plum", "fruit"},
    {"grape", "fruit"},
    {"berry", "fruit"},
    {"peach", "fruit"},
    {"pear", "fruit"},
    {"mango", "fruit"},
    {"pineapple", "fruit"},
    {"meal", "food"},
    {"dish", "food"},
    {"dinner", "food"},
    {"lunch", "food"},
    {"breakfast", "food"},
    {"pizza", "food"},
    {"burger", "food"},
    {"cake", "food"},
    {"dessert", "food"},
    {"bread", "food"},
    {"latte", "coffee"},
    {"cappuccino", "coffee"},
    {"espresso", "coffee"},
    {"mocha", "coffee"},
    {"sparrow", "bird"},
    {"robin", "bird"},
    {"owl", "bird"},
    {"eagle", "bird"},
    {"parrot", "bird"},
    {"pigeon", "bird"},
    {"crow", "bird"},
    {"hummingbird", "bird"},
    {"bug", "insect"},
    {"bee", "insect"},
    {"rocketship", "rocket"},
    {"shuttle", "rocket"},
    {"spacecraft", "spaceship"},
    {"pond", "lake"},
    {"creek", "stream"},
    {"brook", "stream"},
    {"desert", "dune"},
    {"sandy", "sand"},
    {"rocky", "rock"},
    {"grassy", "grass"},
    {"rainy", "rain"},
    {"raining", "rain"},
    {"stormy", "storm"},
    {"thunderstorm", "storm"},
    {"foggy", "fog"},
    {"misty", "mist"},
    {"cloudy", "cloud"},
    {"sunshine", "sun"},
    {"sunny", "day"},
    {"leafy", "leaf"},
    {"violet", "purple"},
    {"lavender", "purple"},
    {"lilac", "purple"},
    {"magenta", "pink"},
    {"crimson", "red"},
    {"scarlet", "red"},
};

// Colour words that steer the grade, with the spellings folded into them.
constexpr Pair colourWords[] = {{"purple", "purple"}, {"pink", "pink"},     {"red", "red"},
                                {"orange", "orange"}, {"golden", "golden"}, {"gold", "golden"},
                                {"amber", "golden"},  {"yellow", "yellow"}, {"green", "green"},
                                {"emerald", "green"}, {"teal", "teal"},     {"turquoise", "teal"},
                                {"cyan", "teal"},     {"blue", "blue"},     {"azure", "blue"}};
// These have no row in colourWords, so term() leaves them as they are and parse() has to look for
// them separately.
constexpr std::string_view moreColours[] = {"neon", "monochrome"};
// Only these five spellings set timeOfDay. Other words arrive here through synonyms, as "twilight"
// does by becoming "dusk".
constexpr std::string_view timesOfDay[] = {"dawn", "day", "sunset", "dusk", "night"};

// A linear search in which the first matching row wins. An empty view means no match, so no row
// may have an empty right-hand side. The returned view points into the table's literals and stays
// valid.
std::string_view lookup(std::string_view word, const auto& table) {
    for (const auto& [from, to] : table)
        if (from == word) return to;
    return {};
}

// The order of the tests matters. Irregulars go first, or "leaves" would lose only its "s"; "ies"
// and the "es" endings precede the bare "s", so "berries" gives "berry" and "foxes" gives "fox".
std::string singular(std::string word) {
    if (auto irregular = lookup(word, irregulars); !irregular.empty()) return std::string(irregular);
    // At least two characters must stand before the ending. That keeps "pies" out of the "ies"
    // rule, which would give "py", and lets the last rule make it "pie".
    auto ends = [&](std::string_view tail) { return word.size() > tail.size() + 1 && word.ends_with(tail); };
    if (ends("ies")) return word.substr(0, word.size() - 3) + "y";
    if (ends("sses") || ends("shes") || ends("ches") || ends("xes") || ends("zes"))
        return word.substr(0, word.size() - 2);
    // Endings that are usually part of a singular, as in "grass" or "cactus", must be caught
    // before the plain "s" is cut.
    if (ends("ss") || ends("us") || ends("is")) return word;
    if (ends("s")) return word.substr(0, word.size() - 1);
    return word;
}

} // namespace

std::string ParsedPrompt::term(std::string_view word) {
    if (word.size() < 3 || std::find(std::begin(fillers), std::end(fillers), word) != std::end(fillers))
        return {};
    // Bare numbers name nothing to match, but a mix such as "35mm" is kept.
    if (std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); })) return {};
    // The tables hold singular words, so the plural has to go first: "kittens" becomes "kitten",
    // then "cat". A result is returned at once and not looked up again, so each row must point
    // straight at its final word.
    std::string one = singular(std::string(word));
    if (auto same = lookup(one, synonyms); !same.empty()) return std::string(same);
    if (auto colour = lookup(one, colourWords); !colour.empty()) return std::string(colour);
    return one;
}

ParsedPrompt ParsedPrompt::parse(std::string_view prompt) {
    ParsedPrompt parsed;
    std::string text = lower(prompt);
    for (const auto& style : cloud::artStyles) {
        // The table's order decides between several phrases, not their place in the prompt. The
        // text is already lower-case, so a phrase is found only if the table spells it that way.
        auto at = text.find(style.phrase);
        if (at != std::string::npos) {
            parsed.style = &style;
            // Without this the phrase's own words would become subject terms and change the hash;
            // with it, one subject keeps its hash under different style phrases.
            text.erase(at, style.phrase.size());
            break;
        }
    }
    std::string word;
    // Ends the current word. Skipping empty ones means a run of spaces and punctuation adds
    // nothing to the list.
    auto flush = [&] {
        if (!word.empty()) parsed.words.push_back(word);
        word.clear();
    };
    for (unsigned char c : text) {
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so keeping them leaves a word
        // such as "café" whole.
        if (std::isalnum(c) || c >= 0x80)
            word.push_back(char(c));
        else
            flush();
    }
    // The last word may have no separator after it.
    flush();
    // A bare style word counts only when no phrase was found, and the first such word in the
    // prompt wins. Unlike a phrase it stays in words, so it still takes part in the terms and the
    // hash.
    if (!parsed.style) {
        for (const auto& w : parsed.words) {
            auto it =
                std::find_if(cloud::artStyles.begin(), cloud::artStyles.end(),
                             [&](const cloud::ArtStyle& s) { return !s.keyword.empty() && s.keyword == w; });
            if (it != cloud::artStyles.end()) {
                parsed.style = &*it;
                break;
            }
        }
    }
    for (const auto& w : parsed.words) {
        std::string t = term(w);
        if (t.empty()) continue;
        // term() has already turned "gold" into "golden", so a colour is recognised by a row that
        // maps to itself. A failed lookup gives an empty view, which cannot equal t because empty
        // terms were skipped above.
        bool isColour = lookup(t, colourWords) == t ||
                        std::find(std::begin(moreColours), std::end(moreColours), t) != std::end(moreColours);
        if (isColour && parsed.colour.empty()) parsed.colour = t;
        if (parsed.timeOfDay.empty() &&
            std::find(std::begin(timesOfDay), std::end(timesOfDay), t) != std::end(timesOfDay))
            parsed.timeOfDay = t;
        // Colours and times stay in the terms as well, since photographs are also scored on them.
        // The move comes last because the tests above still read t.
        parsed.terms.push_back(std::move(t));
    }
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The space hashed before each word marks the boundary, so "sun set" and "sunset" feed in
    // different bytes. All words count here, fillers included, and their order matters.
    for (const auto& w : parsed.words)
        h = fnv1a(w, fnv1a(" ", h));
    parsed.subjectHash = h;
    return parsed;
}

} // namespace server
