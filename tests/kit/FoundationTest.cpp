/*
 * Checks stored preferences, notifications, identifiers, asset lookups and the search for
 * installed resources. The preference tests write to a real file in a temporary folder and reopen
 * it through a second object, once after killing the process that wrote it. The other tests mainly
 * pin down the fallback results: an absent value, a default, or the key itself when a lookup finds
 * nothing.
 */
#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Color.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Localization.h"
#include "Kit/Foundation/NotificationCenter.h"
#include "Kit/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace kit;

namespace {
// The process id in the name keeps test processes running at the same time apart. An existing
// folder is deleted first, so a second call with the same name in one process empties what the
// first call returned.
std::filesystem::path tempDir(const std::string& name) {
    auto dir =
        std::filesystem::temp_directory_path() / ("lumo-kit-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
} // namespace

TEST(UserDefaults, TypedReadsDistinguishAbsentAndMismatchedValues) {
    UserDefaults defaults(tempDir("typed") / "preferences.sqlite");
    EXPECT_FALSE(defaults.boolForKey("isOnboardingCompleted"));
    EXPECT_FALSE(defaults.valueForKey("CounterCount").has_value());

    defaults.setInteger(0, "CounterCount");
    // A stored 0 has to differ from no value at all. integerForKey cannot show that, since it also
    // answers 0 for a mismatched value, so the test looks at valueForKey.
    ASSERT_TRUE(defaults.valueForKey("CounterCount").has_value());
    EXPECT_EQ(std::get<std::int64_t>(*defaults.valueForKey("CounterCount")), 0);

    defaults.setObject(DefaultsValue(std::string("https://x/1.jpg")), "firstDownloadPhoto");
    EXPECT_EQ(defaults.stringForKey("firstDownloadPhoto"), "https://x/1.jpg");
    // Text read as a Bool or an integer gives the typed default, bytes read as text give none.
    EXPECT_FALSE(defaults.boolForKey("firstDownloadPhoto"));
    EXPECT_EQ(defaults.integerForKey("firstDownloadPhoto"), 0);
    defaults.setObject(DefaultsValue(Bytes{0, 1, 2}), "promptList");
    EXPECT_FALSE(defaults.stringForKey("promptList").has_value());
    EXPECT_EQ(defaults.dataForKey("promptList"), (Bytes{0, 1, 2}));

    // Setting nullopt removes the key, so the read afterwards finds no value rather than an empty
    // one.
    defaults.setObject(std::nullopt, "promptList");
    EXPECT_FALSE(defaults.valueForKey("promptList").has_value());
}

TEST(UserDefaults, ValuesSurviveReopening) {
    auto file = tempDir("reopen") / "preferences.sqlite";
    {
        UserDefaults defaults(file);
        defaults.setBool(true, "isOnboardingCompleted");
        // Zero bytes are still a value: after reopening, the key must give an empty Bytes and not
        // count as absent.
        defaults.setObject(DefaultsValue(Bytes{}), "emptyBytes");
    }
    UserDefaults again(file);
    EXPECT_TRUE(again.boolForKey("isOnboardingCompleted"));
    EXPECT_EQ(again.dataForKey("emptyBytes"), Bytes{});
}

TEST(UserDefaults, WriteSurvivesProcessKilledRightAfter) {
    auto file = tempDir("kill") / "preferences.sqlite";
    // The pipe tells the parent when to kill. The child sends its byte after both setters have
    // returned, so what is tested is that a finished setter call has already reached the file.
    // Without the signal the kill could land before the writes.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefaults defaults(file);
        defaults.setBool(true, "isRateBefore");
        defaults.setInteger(4, "CounterCount");
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause(); // killed here, with the store still open
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    // Waiting for the child to end makes sure that it no longer holds the store open when the
    // parent opens the same file.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    UserDefaults after(file);
    EXPECT_TRUE(after.boolForKey("isRateBefore"));
    EXPECT_EQ(after.integerForKey("CounterCount"), 4);
}

TEST(NotificationCenter, ObserversReceivePostsUntilRemoved) {
    NotificationCenter center;
    int calls = 0;
    auto token = center.addObserver("SendNotification", [&](const Notification& n) {
        ++calls;
        // any_cast throws when the object is not an int, so this also checks that the posted type
        // arrives unchanged.
        EXPECT_EQ(std::any_cast<int>(n.object), 7);
    });
    center.post("SendNotification", 7);
    center.post("Other", 7);
    center.removeObserver(token);
    center.post("SendNotification", 7);
    EXPECT_EQ(calls, 1);
}

TEST(Identifiers, UUIDAndDocumentDateForms) {
    auto id = uuidString();
    EXPECT_EQ(id.size(), 36u);
    // Upper-casing must change nothing, which proves that the letters were upper case already.
    EXPECT_EQ(id, [&] {
        auto upper = id;
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }());
    EXPECT_NE(id, uuidString());

    auto time = std::chrono::system_clock::from_time_t(1700000000); // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(documentDateString(time), "2023-11-14 22:13:20 +0000");
    EXPECT_EQ(parseDocumentDate("2023-11-14 22:13:20 +0000"), time);
    for (const char* bad :
         {"2023-11-14 22:13:20", "2023-11-14T22:13:20 +0000", "2023-13-14 22:13:20 +0000", ""})
        EXPECT_FALSE(parseDocumentDate(bad).has_value()) << bad;
}

TEST(Assets, MissingStringsColoursAndImagesFallBack) {
    EXPECT_EQ(localized("no_such_key_anywhere"), "no_such_key_anywhere");
    EXPECT_EQ(namedColorOrWhite("no_such_colour"), Color::white());
    EXPECT_FALSE(namedImagePath("no_such_image").has_value());
    // The last two of the eight digits are alpha: hex 80 is 128, out of 255.
    EXPECT_EQ(Color::fromHex("#FF000080")->alpha, 128 / 255.0);
    EXPECT_FALSE(Color::fromHex("#GG0000").has_value());
}

TEST(Bundle, AnInstalledProgramFindsItsResourcesBesideItWhereverItIsUnpacked) {
    auto root = tempDir("installed");
    std::filesystem::create_directories(root / "usr/bin");
    std::filesystem::create_directories(root / "usr/share/lumo/strings");
    std::ofstream(root / "usr/share/lumo/strings/art.json") << "{}";
    // The program file itself is not created, just its folder. From usr/bin/lumo the search
    // arrives at usr/share/lumo. The result is compared in canonical form because the temporary
    // folder may be reached through a symbolic link.
    auto found = Bundle::installedResourcePath(root / "usr/bin/lumo");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::filesystem::canonical(root / "usr/share/lumo"));
    EXPECT_TRUE(Bundle(*found).pathForResource("art", "json").has_value());

    // A program in a build tree has no installed copy beside it and keeps the build's folders.
    std::filesystem::create_directories(root / "build/Shell");
    EXPECT_FALSE(Bundle::installedResourcePath(root / "build/Shell/lumo").has_value());
    EXPECT_FALSE(Bundle::installedResourcePath({}).has_value());
    std::filesystem::remove_all(root);
}
