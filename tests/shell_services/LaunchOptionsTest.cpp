/*
 * Pins down how a command line turns into launch options. Most tests go through a small helper
 * that runs a fresh parser on the given arguments and hands back either the options or nothing
 * plus a message. The last test asks a separate free function whether a command line merely wants
 * help or version text.
 */
#include "Shell/LaunchOptions.h"

#include <gtest/gtest.h>

using shell::LaunchOptionsParser;

namespace {

// Takes the list by value, so putting the program name in front leaves the caller's list alone.
// `error` may be null when a test has no use for the message.
std::optional<shell::LaunchOptions> parse(QStringList arguments, QString* error = nullptr) {
    arguments.prepend("lumo");
    LaunchOptionsParser parser;
    QString problem;
    auto options = parser.parse(arguments, problem);
    if (error) *error = problem;
    return options;
}

} // namespace

TEST(LaunchOptions, NothingGivenMeansThePhoneSizedWindowAndItsOwnServer) {
    auto options = parse({});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->width, 390);
    EXPECT_EQ(options->height, 844);
    EXPECT_FALSE(options->dataFolder);
    EXPECT_FALSE(options->backend);
    EXPECT_FALSE(options->screenshot);
    EXPECT_DOUBLE_EQ(options->screenshotAfterSeconds, 3);
    EXPECT_FALSE(options->quitAfterFirstFrame);
    EXPECT_TRUE(options->serverArguments.isEmpty());
}

TEST(LaunchOptions, EveryOptionIsRead) {
    auto options =
        parse({"--data", "/tmp/d", "--size", "360x640", "--screenshot", "/tmp/s.png", "--screenshot-after",
               "1.5", "--quit-after-first-frame", "--backend", "http://h:1", "--automation", "/tmp/a/s",
               "--server-arguments", "--training-seconds 2  --pack-seconds 2"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->dataFolder, QString("/tmp/d"));
    EXPECT_EQ(options->width, 360);
    EXPECT_EQ(options->height, 640);
    EXPECT_EQ(options->screenshot, QString("/tmp/s.png"));
    EXPECT_DOUBLE_EQ(options->screenshotAfterSeconds, 1.5);
    EXPECT_TRUE(options->quitAfterFirstFrame);
    EXPECT_EQ(options->backend, QString("http://h:1"));
    EXPECT_EQ(options->automationSocket, QString("/tmp/a/s"));
    // The two blanks between "2" and "--pack-seconds" must not leave an empty entry in the list.
    EXPECT_EQ(options->serverArguments, (QStringList{"--training-seconds", "2", "--pack-seconds", "2"}));
}

// The messages are matched as substrings. "0x844" has the right shape but a zero width, and "-1"
// is a number yet is refused with the same message as "soon".
TEST(LaunchOptions, BadInputIsRefusedWithAMessage) {
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--size", "390"}, "--size wants WxH"},
        {{"--size", "0x844"}, "--size wants WxH"},
        {{"--size", "axb"}, "--size wants WxH"},
        {{"--screenshot-after", "soon"}, "--screenshot-after wants a number"},
        {{"--screenshot-after", "-1"}, "--screenshot-after wants a number"},
        {{"--no-such-option"}, "no-such-option"},
        {{"--backend"}, "backend"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(parse(c.arguments, &error)) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
    }
}

TEST(LaunchOptions, HelpAndVersionAreToldApart) {
    EXPECT_TRUE(shell::onlyAsksForInformation({"lumo", "--data", "/x", "--help"}));
    EXPECT_TRUE(shell::onlyAsksForInformation({"lumo", "-v"}));
    EXPECT_FALSE(shell::onlyAsksForInformation({"lumo", "--data", "/x"}));
    EXPECT_FALSE(shell::onlyAsksForInformation({"--help"})); // the program's own name is not an option
}
