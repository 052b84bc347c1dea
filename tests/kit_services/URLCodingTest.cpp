/*
 * Checks how text, paths, file URLs and mailto links are percent-encoded and read back. Tables
 * pair a plain form with its encoded form and compare both directions, so a change to one side
 * alone fails here. Input that cannot be decoded must give an empty optional, not a partial
 * string. The tests call static functions and set up nothing beforehand, so they do not depend on
 * one another.
 */
#include "Kit/Foundation/URLCoding.h"

#include <gtest/gtest.h>

#include <array>

using kit::URLCoding;

TEST(URLCoding, EncodesEverythingButUnreservedCharactersAndDecodesItBack) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    // Escapes are made per UTF-8 byte, not per character: ü becomes %C3%BC and ✓ becomes
    // %E2%9C%93. A space is %20 here, never a plus.
    constexpr std::array cases = {
        Case{"AZaz09-._~", "AZaz09-._~"},
        Case{"a b+c&d=e?f#g/h", "a%20b%2Bc%26d%3De%3Ff%23g%2Fh"},
        Case{"100%", "100%25"},
        Case{"line\nbreak", "line%0Abreak"},
        Case{"Grüße ✓", "Gr%C3%BC%C3%9Fe%20%E2%9C%93"},
        Case{"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URLCoding::percentEncode(c.text), c.encoded);
        EXPECT_EQ(URLCoding::percentDecode(c.encoded), c.text);
    }
    EXPECT_EQ(URLCoding::percentEncodePath("userModels/u 1/models"), "userModels/u%201/models");
}

TEST(URLCoding, MalformedEscapesDecodeToNothingAndPlusIsASpaceOnlyInQueries) {
    // One bad escape spoils the whole string: "ab%2" does not come back as "ab".
    for (const char* malformed : {"%", "%4", "a%G1", "%%", "ab%2"})
        EXPECT_FALSE(URLCoding::percentDecode(malformed)) << malformed;
    EXPECT_EQ(URLCoding::percentDecode("a+b"), "a+b");
    // The plus turns into a space but the escaped %2B must remain a plus, so the replacement may
    // not run over already decoded text.
    EXPECT_EQ(URLCoding::percentDecode("a+b%2B", true), "a b+");
}

TEST(URLCoding, FileURLsRoundTripPathsWithSpacesAndNonASCIINames) {
    struct Case {
        const char* path;
        const char* url;
    };
    constexpr std::array cases = {
        Case{"/tmp/video_generating .mp4", "file:///tmp/video_generating%20.mp4"},
        Case{"/home/me/Bilder/Größe #1.jpg", "file:///home/me/Bilder/Gr%C3%B6%C3%9Fe%20%231.jpg"},
        Case{"/a/100%?.png", "file:///a/100%25%3F.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(URLCoding::fileURL(c.path), c.url);
        EXPECT_EQ(URLCoding::filePath(c.url), std::filesystem::path(c.path));
    }
    // The absolute form depends on the working directory, so only the prefix is compared.
    EXPECT_TRUE(URLCoding::fileURL("relative/x.png").starts_with("file:///"));
}

TEST(URLCoding, OnlyLocalFileURLsGiveAPath) {
    EXPECT_EQ(URLCoding::filePath("file://localhost/tmp/a.jpg"), std::filesystem::path("/tmp/a.jpg"));
    EXPECT_EQ(URLCoding::filePath("FILE:/tmp/a.jpg"), std::filesystem::path("/tmp/a.jpg"));
    EXPECT_EQ(URLCoding::filePath("file:///tmp/a.jpg?x=1#top"), std::filesystem::path("/tmp/a.jpg"));
    for (const char* refused : {"https://example.com/a.jpg", "file://otherhost/tmp/a.jpg", "file://",
                                "file:relative", "file:///tmp/a%00.jpg", "file:///tmp/%zz", "/tmp/a.jpg", ""})
        EXPECT_FALSE(URLCoding::filePath(refused)) << refused;
}

TEST(URLCoding, MailtoEncodesRecipientsSubjectAndBodyWithCRLFLineBreaks) {
    EXPECT_EQ(URLCoding::mailtoURL({"support@lumo.example"}, "Lumo Feedback",
                                   "Feedback:\nIt crashed & burned\n"
                                   "Grüße"),
              "mailto:support@lumo.example?subject=Lumo%20Feedback"
              "&body=Feedback%3A%0D%0AIt%20crashed%20%26%20burned%0D%0AGr%C3%BC%C3%9Fe");
    // The @ and the comma between recipients stay bare, while + and ? inside an address are
    // escaped. With subject and body both empty there is no question mark either.
    EXPECT_EQ(URLCoding::mailtoURL({"a+b@x.example", "c?d@y.example"}, "", ""),
              "mailto:a%2Bb@x.example,c%3Fd@y.example");
    // An existing CRLF counts as one break and a lone CR as another, so neither is doubled.
    EXPECT_EQ(URLCoding::mailtoURL({}, "", "one\r\ntwo\rthree"), "mailto:?body=one%0D%0Atwo%0D%0Athree");
}
