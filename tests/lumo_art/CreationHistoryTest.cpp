/*
 * Tests the stored record of creations and the chosen model picture. The history is one shared
 * object with lists in memory and an encoded copy in the user defaults: saving writes the list
 * out, loading reads it back and sorts it newest first, and adding or removing saves at once but
 * leaves the reload to the main queue. The tests therefore compare the lists before and after
 * running that queue. Several clear or alter the list in memory first, so that what appears later
 * can only have come from storage.
 */
#include "Lumo/art/CreationHistory.h"

#include "Kit/Foundation/Log.h"
#include "Kit/Testing/TestDevice.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace lumo;
using namespace std::chrono;

namespace {

// Builds a record whose fields all derive from its id, so records with different ids never compare
// equal. Without seconds the creation date stays unset.
MyPhotoPrompt prompt(const std::string& id, std::optional<std::int64_t> unixSeconds) {
    MyPhotoPrompt p;
    p.photoId = id;
    p.promptPhotoUrl = "file:///d/" + id + "/PromptPhoto.jpg";
    p.promptText = "text " + id;
    p.result = Result{"https://r.test/" + id};
    if (unixSeconds) p.createDate = kit::SystemTime(seconds(*unixSeconds));
    return p;
}

std::vector<std::string> ids(const std::vector<MyPhotoPrompt>& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p.photoId);
    return out;
}

class CreationHistoryTest : public ::testing::Test {
  protected:
    // The history is a process-wide singleton, so it is reset both before and after each test.
    void SetUp() override { history.resetForTesting(); }
    void TearDown() override { history.resetForTesting(); }
    // Declared ahead of the history reference, so the device is in place when the singleton is
    // fetched.
    TestDevice device;
    CreationHistory& history = CreationHistory::shared();
};

} // namespace

TEST_F(CreationHistoryTest, FirstLaunchLeavesBothListsEmptyAndLogsNothing) {
    kit::LogCapture log;
    history.reloadPromptList();
    history.reloadDefaultSelectedModel();
    device.queue->runUntilIdle();
    EXPECT_TRUE(history.promptList.empty());
    EXPECT_TRUE(history.defaultSelectedModel.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CreationHistoryTest, NewRecordIsLastUntilTheQueuedLoadPutsItFirst) {
    history.promptList = {prompt("old", 1600000000), prompt("older", 1500000000)};
    // The stored copy has to hold these two first, because the queued load replaces the list in
    // memory with what is stored.
    history.savePromptList();
    history.addPrompt(prompt("new", 1700000000));
    // Right after adding, the new record is still at the end; sorting by date happens only in the
    // load that follows.
    EXPECT_EQ(ids(history.promptList), (std::vector<std::string>{"old", "older", "new"}));
    kit::LogCapture log;
    device.queue->runUntilIdle();
    EXPECT_EQ(ids(history.promptList), (std::vector<std::string>{"new", "old", "older"}));
    EXPECT_TRUE(log.contains("prompt item count is: 3"));
}

TEST_F(CreationHistoryTest, LoadOrdersNewestFirstUndatedFirstAndStable) {
    // Undated records lead in their original order, then the dates 300, 200 and 100. Records a and
    // c share the date 100 and keep their order, so the sort must be stable.
    history.promptList = {prompt("a", 100), prompt("undated1", std::nullopt), prompt("b", 300),
                          prompt("c", 100), prompt("undated2", std::nullopt), prompt("d", 200)};
    history.savePromptList();
    history.promptList.clear();
    history.loadPromptList();
    EXPECT_EQ(ids(history.promptList),
              (std::vector<std::string>{"undated1", "undated2", "b", "d", "a", "c"}));
    // Everything survives the trip, including a record without a result.
    history.promptList[0].result.reset();
    history.savePromptList();
    history.loadPromptList();
    EXPECT_FALSE(history.promptList[0].result);
    // Index 2 is b because the two undated records come before it; the whole record is compared,
    // not just the id.
    EXPECT_EQ(history.promptList[2], prompt("b", 300));
}

TEST_F(CreationHistoryTest, SortingAnyHistoryGivesThePlainStableSortsOrder) {
    // Long permutation cycles, equal dates and undated records; and a list as the app stores it,
    // newest first with a few records appended since the last load (fewer and more than the
    // quick way takes), among them the newest, an undated one and dates equal to older ones.
    std::mt19937 random(11);
    auto shuffled = [&] {
        std::vector<MyPhotoPrompt> list;
        // 500 records share at most 120 dates, so ties are certain. Indexes divisible by 37 are
        // undated, which makes 14 of them.
        for (int i = 0; i < 500; ++i) {
            std::optional<int> date;
            if (i % 37 != 0) date = int(random() % 120);
            list.push_back(prompt("r" + std::to_string(i), date));
        }
        return list;
    };
    auto storedWithAdditions = [&](int added) {
        std::vector<MyPhotoPrompt> list;
        // Builds a list that is already sorted: three undated records, then groups of three with
        // equal dates, from 999 for indexes 3 to 5 down to 901 for 297 to 299.
        for (int i = 0; i < 300; ++i)
            list.push_back(
                prompt("s" + std::to_string(i), i < 3 ? std::nullopt : std::optional<int>(1000 - i / 3)));
        for (int i = 0; i < added; ++i) {
            // The first addition is newer than everything and the second loses its date. The
            // others fall between 881 and 1000, so they can tie with stored records and must then
            // land behind them.
            std::optional<int> date =
                i == 0 ? std::optional<int>(5000) : std::optional<int>(1000 - int(random() % 120));
            if (i == 1) date.reset();
            list.push_back(prompt("a" + std::to_string(i), date));
        }
        return list;
    };
    const std::vector<std::pair<const char*, std::vector<MyPhotoPrompt>>> cases = {
        {"shuffled", shuffled()},
        {"as stored, one added", storedWithAdditions(1)},
        {"as stored, twelve added", storedWithAdditions(12)},
        {"as stored, forty added", storedWithAdditions(40)},
        {"as stored, none added", storedWithAdditions(0)},
    };
    // Copies each case, because sorting works in place and the table is const.
    for (auto [name, list] : cases) {
        SCOPED_TRACE(name);
        auto expected = list;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const MyPhotoPrompt& a, const MyPhotoPrompt& b) {
                             // An undated record precedes a dated one, and two undated ones count
                             // as equal. Returning true for two undated records would break the
                             // strict ordering that the sort requires.
                             if (!a.createDate || !b.createDate) return !a.createDate && b.createDate;
                             return *a.createDate > *b.createDate;
                         });
        CreationHistory::sortNewestFirst(list);
        // Comparing ids first gives a short failure message; the next check makes sure that whole
        // records moved, not just their ids.
        EXPECT_EQ(ids(list), ids(expected));
        EXPECT_EQ(list, expected);
    }
}

TEST_F(CreationHistoryTest, RemovalDropsEveryRecordWithTheIdAndAlwaysSaves) {
    history.promptList = {prompt("x", 1), prompt("y", 2), prompt("x", 3)};
    history.savePromptList();
    // Both records named x must go, not only the first match.
    history.removePrompts("x");
    device.queue->runUntilIdle();
    EXPECT_EQ(ids(history.promptList), std::vector<std::string>{"y"});

    history.promptList.push_back(prompt("unsaved", 9)); // only a save would keep it
    // Nothing matches this id, yet the list must still be saved: the queued load reads from
    // storage, and the unsaved record survives only if it was written. It then comes first because
    // 9 is later than 2.
    history.removePrompts("nobody");
    device.queue->runUntilIdle();
    EXPECT_EQ(ids(history.promptList), (std::vector<std::string>{"unsaved", "y"}));
}

TEST_F(CreationHistoryTest, UndecodableStoredValueIsLoggedAndHarmless) {
    history.promptList = {prompt("kept", 5)};
    // The bytes start like a binary property list but hold no valid content after the header, so
    // they are found as data and fail only in decoding.
    kit::UserDefaults::standard().setObject(kit::Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3},
                                            "promptList");
    kit::LogCapture log;
    history.loadPromptList();
    // A failed load must leave the list in memory alone instead of emptying it.
    EXPECT_EQ(ids(history.promptList), std::vector<std::string>{"kept"});
    EXPECT_TRUE(log.contains("Error when decoding prompt items: "));

    // A text value under the key is not data: nothing happens at all.
    kit::UserDefaults::standard().setObject(std::string("text"), "promptList");
    history.loadPromptList();
    EXPECT_EQ(ids(history.promptList), std::vector<std::string>{"kept"});
}

TEST_F(CreationHistoryTest, FailedEncodingKeepsTheStoredHistory) {
    history.promptList = {prompt("safe", 5)};
    history.savePromptList();
    history.promptList.push_back(prompt("bad", 6));
    // The bytes FF and FE cannot occur in valid UTF-8, which makes this record impossible to
    // encode as text.
    history.promptList.back().promptText = "\xFF\xFE not text";
    kit::LogCapture log;
    // One bad record fails the whole save, and the value stored earlier must not be overwritten by
    // an empty or partial one.
    history.savePromptList();
    EXPECT_TRUE(log.contains("Error when encoding prompt items: "));
    ASSERT_TRUE(kit::UserDefaults::standard().dataForKey("promptList"));
    // Emptied so that the record found below must come from the earlier, successful save.
    history.promptList.clear();
    history.loadPromptList();
    EXPECT_EQ(ids(history.promptList), std::vector<std::string>{"safe"});
}

TEST_F(CreationHistoryTest, PickedModelImageIsStoredAsTheOnlyEntry) {
    PickCategoryModel first{"1", "male", "https://i/1", "suit", "p", "n", 4, 42};
    PickCategoryModel second{"2", "male", "https://i/2", "beach", "p2", "n2", 8, 7};
    history.selectDefaultModel(first);
    // The second choice replaces the first in storage rather than joining it.
    history.selectDefaultModel(second);
    // Cleared before the queue runs, so the entry that reappears is the one loaded from storage.
    history.defaultSelectedModel.clear();
    kit::LogCapture log;
    device.queue->runUntilIdle();
    EXPECT_EQ(history.defaultSelectedModel, std::vector{second});
    EXPECT_TRUE(log.contains("SelectedModel item count is: 1"));
}
