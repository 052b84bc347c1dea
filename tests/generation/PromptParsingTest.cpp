#include "Server/generation/AnimationPrompt.h"
#include "Server/generation/ParsedPrompt.h"

#include <gtest/gtest.h>

using namespace server;

TEST(ParsedPrompt, FindsEachOfTheAppsStylePhrases) {
    for (const auto& phrase : stylePhrases) {
        auto parsed = ParsedPrompt::parse("Cute samurai cat" + std::string(phrase.phrase));
        EXPECT_EQ(parsed.style, phrase.style) << phrase.phrase;
        EXPECT_EQ(parsed.words, (std::vector<std::string>{"cute", "samurai", "cat"})) << phrase.phrase;
    }
    EXPECT_EQ(ParsedPrompt::parse("Cute samurai cat").style, PromptStyle::none);
    EXPECT_EQ(ParsedPrompt::parse("lotus, watercolor").style, PromptStyle::watercolor);
}

TEST(ParsedPrompt, TheStylePhraseDoesNotChangeTheSubject) {
    auto plain = ParsedPrompt::parse("Undead Tiger Roaring Fierce");
    auto styled = ParsedPrompt::parse("Undead Tiger Roaring Fierce, in a synthwave style");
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
    auto frames =
        AnimationPrompt::parse("0: a beautiful apple, trending on Artstation | 50: a beautiful banana | "
                               "100: a beautiful coconut | 150: a beautiful durian");
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->keyFrames.size(), 4u);
    EXPECT_EQ(frames->keyFrames[1].frame, 50);
    EXPECT_EQ(frames->keyFrames[1].scene, "a beautiful banana");
    EXPECT_EQ(frames->keyFrames[0].scene, "a beautiful apple, trending on Artstation");

    auto single = AnimationPrompt::parse("Sunburst pattern , yellow and purple, watercolor ");
    ASSERT_TRUE(single);
    ASSERT_EQ(single->keyFrames.size(), 1u);
    EXPECT_EQ(single->keyFrames[0].frame, 0);

    auto late = AnimationPrompt::parse("10: superheros");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->keyFrames[0].frame, 0); // shown from the start
}

TEST(AnimationPrompt, RefusesMalformedPrompts) {
    const char* bad[] = {"",         "   ",       "0: a | 0: b", "50: a | 10: b", "0: a | 5000: b",
                         "0: a | b", "0: | 10: b"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(AnimationPrompt::parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}
