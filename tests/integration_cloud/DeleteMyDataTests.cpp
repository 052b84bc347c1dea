// "Delete my data" from the settings screen of the app as it starts, against a real lumo-server over
// HttpCloud: nothing of the user is left on the server or on the device, and the app starts again
// as on a first run.
#include "ServerProcess.h"
#include "ServerTraces.h"

#include "Cloud/HttpCloud.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/AlertController.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/AppDelegate.h"
#include "Lumo/app/DefaultsKeys.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/FaceModelDocuments.h"
#include "Lumo/backend/ReadyNotifications.h"
#include "Lumo/headshot/HeadshotViewController.h"
#include "Lumo/support/DeviceInformation.h"
#include "Lumo/support/MyDataDeletion.h"
#include "Lumo/support/OnboardingViewController.h"
#include "Lumo/support/SettingsViewController.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace cloud;
using namespace cloudtest;

namespace {

class DeleteMyData : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::MainQueue::setMain(queue);
        kit::Paths::setDataDirectory(folder.path() / "device");
        kit::UserDefaults::resetStandard();
        fakes = kit::testing::FakeServices::install();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        kit::Window::setKey(nullptr);
        lumo::ReadyNotifications::shared().stop();
        lumo::MyDataDeletion::setShared(nullptr);
        lumo::Backend::setClient(nullptr);
        queue->runUntil([] { return false; }, 0.05);
        lumo::CreationHistory::shared().resetForTesting();
        kit::UserDefaults::resetStandard();
    }

    // Runs the main queue until the screen on top is a T (transitions take real time here).
    template <typename T> std::shared_ptr<T> waitForTop(double seconds = 60) {
        std::shared_ptr<T> found;
        queue->runUntil(
            [&] {
                found = std::dynamic_pointer_cast<T>(window->topViewController());
                return found != nullptr;
            },
            seconds);
        return found;
    }
    bool eventually(const std::function<bool()>& condition, double seconds) {
        return queue->runUntil(condition, seconds);
    }
    std::optional<Error> done(const std::function<void(Completion)>& start) {
        std::optional<std::optional<Error>> out;
        start([&](std::optional<Error> error) { out = error; });
        if (!queue->runUntil([&] { return out.has_value(); }, 30)) return Error::unavailable("no answer");
        return *out;
    }

    // Rows of a table of the server's store that belong to the user.
    long long rowsOf(const std::string& table, const std::string& uid) {
        long long rows = 0;
        sqlite3* db = nullptr;
        const auto store = folder.path() / "server" / "lumo.sqlite";
        if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            const std::string sql = "SELECT COUNT(*) FROM " + table + " WHERE uid = ?1";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(s, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(s) == SQLITE_ROW) rows = sqlite3_column_int64(s, 0);
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return rows;
    }

    // Leaves onboarding by its continue button, however many pages the server's configuration gives.
    std::shared_ptr<lumo::HeadshotViewController> throughOnboarding() {
        for (int page = 0; page < 5; ++page) {
            auto onboarding =
                std::dynamic_pointer_cast<lumo::OnboardingViewController>(window->topViewController());
            if (!onboarding) break;
            onboarding->continueButton()->tap();
            queue->runUntil([] { return false; }, 0.3);
        }
        return waitForTop<lumo::HeadshotViewController>();
    }

    TemporaryDirectory folder;
    std::shared_ptr<kit::RunLoopMainQueue> queue = std::make_shared<kit::RunLoopMainQueue>();
    std::shared_ptr<kit::testing::FakeServices> fakes;
    std::shared_ptr<kit::Window> window;
};

TEST_F(DeleteMyData, FromSettingsNothingOfTheUserIsLeftAndTheAppStartsAgainAsOnAFirstRun) {
    ServerProcess server(folder.path() / "server");
    HttpCloud::Options options;
    options.sessionFile = folder.path() / "device" / "session.json";
    auto client = std::make_shared<HttpCloud>(server.baseURL(), options);
    window = std::make_shared<kit::Window>();
    kit::Window::setKey(window);
    lumo::AppDelegate::start(client, window);

    ASSERT_NE(waitForTop<lumo::OnboardingViewController>(), nullptr) << "a first run starts with onboarding";
    auto home = throughOnboarding();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(client->currentUser());
    const std::string uid = client->currentUser()->uid;
    const std::string deviceId = lumo::DeviceInformation::deviceIdentifier();

    // What the user left on the server: a selfie, a face model with a pack, a video, analytics.
    std::ifstream in(std::string(LUMO_SOURCE_DIR) + "/tests/platform_imaging/data/astronaut.jpg",
                     std::ios::binary);
    std::vector<std::uint8_t> selfie{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(done(
        [&](auto d) { client->upload(uid + "/" + kit::uuidString() + ".jpg", selfie, "image/jpg", d); }));
    const std::string model = lumo::FaceModelDocuments::modelsCollection(uid) + "/m1";
    ASSERT_FALSE(done([&](auto d) {
        client->setDocument(model, {{"modelId", "m1"}, {"userId", uid}, {"status", 1}}, d);
    }));
    ASSERT_FALSE(done([&](auto d) {
        client->setDocument(model + "/packs/p1", {{"modelId", "m1"}, {"userId", uid}}, d);
    }));
    ASSERT_FALSE(done([&](auto d) { client->setDocument("userVideoId/vid-" + uid, {{"userId", uid}}, d); }));
    client->logEvent("onboarding_complete", {});
    client->setUserProperty("country", "DE");
    // And on the device: a creation with its history record.
    const std::string photoId = kit::uuidString();
    auto creation = kit::Paths::documentsDirectory() / photoId / "PromptPhoto.jpg";
    std::filesystem::create_directories(creation.parent_path());
    std::ofstream(creation) << "picture";
    lumo::CreationHistory::shared().addPrompt(
        {photoId, "file://" + creation.string(), "a castle", {}, false, {}});
    // Events and properties travel on their own: wait until they have landed.
    ASSERT_TRUE(eventually(
        [&] { return rowsOf("analytics_events", uid) > 0 && rowsOf("user_properties", uid) > 0; }, 10));
    ASSERT_GT(tracesOf(folder.path() / "server", uid), 6);

    // The gear, the last row, and "Delete" in the question that follows.
    home->settingsButton()->tap();
    auto settings = waitForTop<lumo::SettingsViewController>();
    ASSERT_NE(settings, nullptr);
    auto list = settings->settingsTableView();
    const int deleteRow = list->numberOfItems(0) - 1;
    ASSERT_EQ(deleteRow, 5);
    list->cellForItem({0, deleteRow});
    list->selectItem({0, deleteRow});
    auto question = waitForTop<kit::AlertController>(5);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->alertTitle(), lumo::SettingsViewController::deleteConfirmationTitle);
    ASSERT_TRUE(question->tapActionTitled("Delete"));

    // The app starts again as on a first run, as somebody new.
    ASSERT_NE(waitForTop<lumo::OnboardingViewController>(), nullptr)
        << "not back at onboarding; on top: "
        << (window->topViewController() ? window->topViewController()->layoutName() : "nothing");
    ASSERT_TRUE(eventually([&] { return client->currentUser() && client->currentUser()->uid != uid; }, 30));

    EXPECT_TRUE(eventually([&] { return tracesOf(folder.path() / "server", uid) == 0; }, 30))
        << tracesOf(folder.path() / "server", uid) << " traces of the user are left on the server";
    EXPECT_FALSE(std::filesystem::exists(creation.parent_path()));
    EXPECT_TRUE(lumo::CreationHistory::shared().promptList.empty());
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey(lumo::DefaultsKeys::isOnboardingCompleted));
    EXPECT_NE(lumo::DeviceInformation::deviceIdentifier(), deviceId)
        << "the install's id was a preference too";
    // What the next start of the program reads from the disk.
    kit::UserDefaults::resetStandard();
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey(lumo::DefaultsKeys::isOnboardingCompleted));
    lumo::CreationHistory::shared().loadPromptList();
    EXPECT_TRUE(lumo::CreationHistory::shared().promptList.empty());
}

} // namespace
