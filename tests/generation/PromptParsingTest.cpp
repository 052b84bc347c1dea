/*
 * Checks how prompt text is turned into data: one parser splits an image prompt into style, words,
 * terms, colour and time of day, the other splits an animation prompt into numbered key frames.
 * The style tests walk the shared artStyles table, so a style added there is covered without a
 * change here. The rest feed fixed prompts and compare the exact result, or the refusal and its
 * message.
 */
#include "Server/generation/AnimationPrompt.h"
#include "Server/generation/ParsedPrompt.h"

#include <gtest/gtest.h>

using namespace server;

TEST(ParsedPrompt, FindsEachOfTheAppsStylePhrases) {
    // The loop variable must be a reference: parsed.style is compared by address and has to point
    // into the table itself, not at a copy.
    for (const auto& style : cloud::artStyles) {
        auto parsed = ParsedPrompt::parse("Cute samurai cat" + std::string(style.phrase));
        EXPECT_EQ(parsed.style, &style) << style.phrase;
        EXPECT_EQ(parsed.words, (std::vector<std::string>{"cute", "samurai", "cat"})) << style.phrase;
    }
    EXPECT_EQ(ParsedPrompt::parse("Cute samurai cat").style, nullptr);
    EXPECT_EQ(ParsedPrompt::parse("Cute samurai cat").treatment(), cloud::ArtTreatment::none);
    EXPECT_EQ(ParsedPrompt::parse("lotus, watercolor").treatment(), cloud::ArtTreatment::watercolor);
}

TEST(ParsedPrompt, AStylesKeywordAlonePicksItAndAPhraseWinsOverAKeyword) {
    for (const auto& style : cloud::artStyles) {
        // An empty keyword would leave just "lotus, ", which names no style.
        if (style.keyword.empty()) continue;
        EXPECT_EQ(ParsedPrompt::parse("lotus, " + std::string(style.keyword)).style, &style) << style.keyword;
    }
    EXPECT_EQ(ParsedPrompt::parse("a starry night, by van Gogh").treatment(), cloud::ArtTreatment::vanGogh);
    EXPECT_EQ(ParsedPrompt::parse("a vintage car, in a anime style").treatment(), cloud::ArtTreatment::anime);
    EXPECT_EQ(ParsedPrompt::parse("digital art of a cat").style, nullptr);
}

TEST(ParsedPrompt, TheStylePhraseDoesNotChangeTheSubject) {
    auto plain = ParsedPrompt::parse("Undead Tiger Roaring Fierce");
    auto styled = ParsedPrompt::parse("Undead Tiger Roaring Fierce, in a synthwave style");
    // The style phrase is taken out before hashing, so the same subject keeps its hash when only
    // the style changes.
    EXPECT_EQ(plain.subjectHash, styled.subjectHash);
    EXPECT_NE(plain.subjectHash, ParsedPrompt::parse("Goddess of moon").subjectHash);
}

TEST(ParsedPrompt, TermsAreSingularWithSynonymsFoldedAndFillerDropped) {
    struct Case {
        const char* prompt;
        std::vector<std::string> terms;
        const char* colour;
        const char* timeOfDay;
    };
    // Terms keep the order of the prompt. "Kittens" becomes "cat" by way of its singular, "snowy
    // woods" becomes "snow" and "forest", and "4k" and "octane render" drop out. "glass" and
    // "cactus" show that a final s is not always a plural. "golden hour" yields a colour but no
    // time of day.
    const Case cases[] = {
        {"Kittens and puppies", {"cat", "dog"}, "", ""},
        {"Ocean waves rolling under a purple sunset, cinematic",
         {"sea", "wave", "rolling", "purple", "sunset"},
         "purple",
         "sunset"},
        {"a red fox in fresh snow at dawn", {"red", "fox", "fresh", "snow", "dawn"}, "red", "dawn"},
        {"Autumn leaves, beaches and boxes", {"autumn", "leaf", "beach", "box"}, "", ""},
        {"glass of grass, cactus", {"glass", "grass", "cactus"}, "", ""},
        {"Neon city at night, 4k, octane render", {"neon", "city", "night"}, "neon", "night"},
        {"golden hour over snowy woods", {"golden", "hour", "snow", "forest"}, "golden", ""},
        {"galaxies in a starry sky", {"galaxy", "star", "sky"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        auto parsed = ParsedPrompt::parse(c.prompt);
        EXPECT_EQ(parsed.terms, c.terms);
        EXPECT_EQ(parsed.colour, c.colour);
        EXPECT_EQ(parsed.timeOfDay, c.timeOfDay);
    }
}

TEST(AnimationPrompt, ParsesKeyFramesAndSingleScenes) {
    // Bars separate the key frames and the first colon ends the number, so the comma stays part of
    // the scene; the spaces around a scene are trimmed.
    auto frames =
        AnimationPrompt::parse("0: a beautiful apple, trending on Artstation | 50: a beautiful banana | "
                               "100: a beautiful coconut | 150: a beautiful durian");
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->keyFrames.size(), 4u);
    EXPECT_EQ(frames->keyFrames[1].frame, 50);
    EXPECT_EQ(frames->keyFrames[1].scene, "a beautiful banana");
    EXPECT_EQ(frames->keyFrames[0].scene, "a beautiful apple, trending on Artstation");

    // Without a frame number the whole text is one scene at frame 0.
    auto single = AnimationPrompt::parse("Sunburst pattern , yellow and purple, watercolor ");
    ASSERT_TRUE(single);
    ASSERT_EQ(single->keyFrames.size(), 1u);
    EXPECT_EQ(single->keyFrames[0].frame, 0);

    auto late = AnimationPrompt::parse("10: superheros");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->keyFrames[0].frame, 0); // shown from the start
}

TEST(AnimationPrompt, RefusesMalformedPrompts) {
    // In order: empty, blank, a repeated frame, falling frames, a frame too far out, a part
    // without a number and a part without a scene.
    const char* bad[] = {"",         "   ",       "0: a | 0: b", "50: a | 10: b", "0: a | 5000: b",
                         "0: a | b", "0: | 10: b"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(AnimationPrompt::parse(text, &error)) << text;
        // A refusal must also give a reason, since the caller has nothing else to show.
        EXPECT_FALSE(error.empty()) << text;
    }
}
