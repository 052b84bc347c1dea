/*
 * Checks how facts about a device become the information block and its parts: model name, device
 * identifier, version, language and user ID. The fixture installs a source of fixed DeviceFacts
 * and an in-memory cloud, so results don't depend on the machine running the tests. A test that
 * needs other facts changes a copy and installs it with use() before asking DeviceInformation
 * anything. Source and client are set through static calls and would outlast a test, so the
 * destructor takes both out again.
 */
#include "Lumo/support/DeviceInformation.h"
#include "Cloud/MemoryCloud.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/TestDevice.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/support/DeviceModelTable.h"

#include <gtest/gtest.h>
#include <set>

using namespace lumo;

namespace {

class DeviceInformationTest : public ::testing::Test {
  protected:
    // The cloud has no uid set here; a test that wants one in the Unique ID line sets it before
    // asking for the block.
    DeviceInformationTest() {
        cloud = std::make_shared<cloud::MemoryCloud>();
        Backend::setClient(cloud);
        facts.machineIdentifier = "iPhone14,2";
        facts.systemVersion = "17.1";
        facts.vendorIdentifier = "5E1F0000-0000-4000-8000-000000000001";
        facts.preferredLanguages = {"fr-CA"};
        facts.infoDictionary = {{"CFBundleShortVersionString", "1.4"}};
        use(facts);
    }
    ~DeviceInformationTest() override {
        DeviceInformation::setFactsSource(nullptr);
        Backend::setClient(nullptr);
    }
    // The lambda holds its own copy of the facts, so it stays valid after the caller's local is
    // gone. Changing that local later has no effect until use() is called again.
    void use(const DeviceFacts& given) {
        DeviceInformation::setFactsSource([given] { return given; });
    }

    TestDevice device;
    std::shared_ptr<cloud::MemoryCloud> cloud;
    DeviceFacts facts;
};

} // namespace

// An identifier found in the table gives its name, and one that isn't found, such as "iPhone15,2"
// or "", comes back unchanged. For the machine names "x86_64", "arm64" and "i386" the second
// argument is looked up instead and put after "Simulator ": "iPhone14,5" gives "Simulator iPhone
// 13". Without a second argument the rest is "iOS".
TEST(DeviceModel, IdentifiersMapToTheirModelsAndUnknownOnesStandForThemselves) {
    struct Case {
        const char* identifier;
        std::optional<std::string> simulator;
        const char* expected;
    };
    const std::array cases{
        Case{"iPhone14,2", std::nullopt, "iPhone 13 Pro"},
        Case{"iPhone15,2", std::nullopt, "iPhone15,2"},
        Case{"iPhone8,4", std::nullopt, "iPhone SE"},
        Case{"iPad13,16", std::nullopt, "iPad Air (5th generation)"},
        Case{"iPad8,10", std::nullopt, "iPad Pro (11-inch) (2nd generation)"},
        Case{"AudioAccessory5,1", std::nullopt, "HomePod mini"},
        Case{"iPod9,1", std::nullopt, "iPod touch (7th generation)"},
        Case{"x86_64", "iPhone14,5", "Simulator iPhone 13"},
        Case{"arm64", std::nullopt, "Simulator iOS"},
        Case{"i386", "iPad5,1", "Simulator iPad mini 4"},
        Case{"arm64", "iPhone99,9", "Simulator iPhone99,9"},
        Case{"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(DeviceInformation::modelName(c.identifier, c.simulator), c.expected);
    }
}

// Several identifiers may share one name, hence the two counts. The sets drop duplicates, so a row
// with a new identifier raises the first count, and the second only if its name is new as well.
TEST(DeviceModel, TheTableNames67ModelsWith123DistinctIdentifiers) {
    std::set<std::string_view> identifiers, names;
    for (const auto& model : deviceModelTable) {
        identifiers.insert(model.identifier);
        names.insert(model.name);
    }
    EXPECT_EQ(identifiers.size(), 123u);
    EXPECT_EQ(names.size(), 67u);
}

TEST_F(DeviceInformationTest, TheBlockListsTheSevenLinesInOrder) {
    cloud->setCurrentUid("uid-42");
    // The comparison is exact: a space follows "Lumo", and the last line has no line break. The
    // language "fr-CA" is cut to "fr".
    EXPECT_EQ(DeviceInformation::informationBlock(),
              "AppName: Lumo \nDeviceId: 5E1F0000-0000-4000-8000-000000000001\nDeviceName: iPhone 13 Pro\n"
              "OSVersion: 17.1\nAppVersion: 1.4\nDevice Language: fr\nUnique ID: uid-42");
}

TEST_F(DeviceInformationTest, WithNobodySignedInTheBlockEndsWithAnEmptyUniqueId) {
    auto block = DeviceInformation::informationBlock();
    const std::string ending = "\nUnique ID: ";
    // Sizes are unsigned, so with a shorter block the subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(block.size(), ending.size());
    EXPECT_EQ(block.substr(block.size() - ending.size()), ending);
}

// The number 3 is not turned into "3"; it gives the same warning text as a missing key.
TEST_F(DeviceInformationTest, AVersionThatIsMissingOrNotTextIsAWarning) {
    struct Case {
        const char* label;
        nlohmann::json info;
        const char* expected;
    };
    const std::array cases{
        Case{"text", {{"CFBundleShortVersionString", "3.0.1"}}, "3.0.1"},
        Case{"missing", nlohmann::json::object(), ":warning:"},
        Case{"a number", {{"CFBundleShortVersionString", 3}}, ":warning:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto given = facts;
        given.infoDictionary = c.info;
        use(given);
        EXPECT_EQ(DeviceInformation::appVersion(), c.expected);
        // Searching with the line breaks on both sides matches the whole line, so "3.0.1" would
        // not be found in "3.0.10".
        EXPECT_NE(
            DeviceInformation::informationBlock().find(std::string("\nAppVersion: ") + c.expected + "\n"),
            std::string::npos);
    }
}

// Only the first entry counts. It is cut at the first separator and put in lower case, so
// "de_DE@euro" gives "de" and "FR" gives "fr". An empty list, "C" and "POSIX" name no language and
// fall back to "en".
TEST_F(DeviceInformationTest, TheLanguageIsTheFirstPreferredOnesCodeOrEnglish) {
    struct Case {
        std::vector<std::string> preferred;
        const char* expected;
    };
    const std::array cases{
        Case{{}, "en"},
        Case{{"pt-BR", "en"}, "pt"},
        Case{{"en_GB.UTF-8"}, "en"},
        Case{{"de_DE@euro"}, "de"},
        Case{{"C.UTF-8"}, "en"},
        Case{{"POSIX"}, "en"},
        Case{{"FR"}, "fr"},
        Case{{"ast_ES"}, "ast"},
    };
    for (const auto& c : cases) {
        // Calling front() on an empty vector is undefined, so the empty case needs a label of its
        // own.
        SCOPED_TRACE(c.preferred.empty() ? "none" : c.preferred.front());
        auto given = facts;
        given.preferredLanguages = c.preferred;
        use(given);
        EXPECT_EQ(DeviceInformation::deviceLanguage(), c.expected);
    }
}

TEST_F(DeviceInformationTest, TheModelNameIsWorkedOutOnceAndKeptForTheRun) {
    // The source may be copied along with its lambda; through the shared pointer every copy counts
    // in the same place.
    auto asked = std::make_shared<int>(0);
    auto given = facts;
    DeviceInformation::setFactsSource([given, asked] {
        auto answer = given;
        // The first call raises the count to 1 and answers truthfully. A second call would name
        // another model, so asking again would show in the name as well as in the count.
        if (++*asked > 1) answer.machineIdentifier = "iPad2,1";
        return answer;
    });
    EXPECT_EQ(DeviceInformation::deviceModelName(), "iPhone 13 Pro");
    EXPECT_EQ(DeviceInformation::deviceModelName(), "iPhone 13 Pro");
    EXPECT_EQ(*asked, 1);
}

// These facts have no machine identifier and no vendor identifier. The name is then made from
// system and machine, and the device identifier is stored in the user defaults, where later calls
// find it.
TEST_F(DeviceInformationTest, ADesktopNamesItsSystemAndMachineAndKeepsAnIdForTheInstall) {
    DeviceFacts desktop;
    desktop.systemName = "Debian GNU/Linux 12 (bookworm)";
    desktop.machine = "x86_64";
    desktop.systemVersion = "Linux 6.1.0-18-amd64";
    use(desktop);
    EXPECT_EQ(DeviceInformation::deviceModelName(), "Debian GNU/Linux 12 (bookworm) on x86_64");

    auto id = DeviceInformation::deviceIdentifier();
    // 36 is the length of the vendor identifier's form: 32 digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(DeviceInformation::deviceIdentifier(), id);
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey(DeviceInformation::installIdentifierKey), id);
    auto block = DeviceInformation::informationBlock();
    EXPECT_NE(block.find("\nDeviceId: " + id + "\n"), std::string::npos);
    EXPECT_NE(block.find("\nOSVersion: Linux 6.1.0-18-amd64\n"), std::string::npos);
}

TEST_F(DeviceInformationTest, ThisMachineIsReportedAsADesktopWithTheBuildsVersion) {
    // Taking the fixture's source out makes DeviceInformation use the real machine's facts.
    DeviceInformation::setFactsSource(nullptr);
    auto here = DeviceFacts::current();
    EXPECT_FALSE(here.machineIdentifier.has_value());
    EXPECT_FALSE(here.machine.empty());
    EXPECT_FALSE(here.systemName.empty());
    // rfind from position 0 can only match at the start, so this checks the prefix, and the test
    // holds only on Linux.
    EXPECT_EQ(here.systemVersion.rfind("Linux ", 0), 0u);
    EXPECT_NE(DeviceInformation::deviceModelName().find(here.machine), std::string::npos);
    EXPECT_EQ(DeviceInformation::deviceModelName().find("Simulator"), std::string::npos);
    EXPECT_NE(DeviceInformation::appVersion(), ":warning:");
}
