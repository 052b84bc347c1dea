/*
 * Checks the app's backend helpers against an in-memory cloud, a hand-driven main queue and fake
 * services, all of which the fixtures inherit from LaunchEnvironment. A test seeds cloud
 * documents, config values or planned failures, makes the call, drains the queue with runUntilIdle
 * and then compares the callback's answer with what reached the cloud, the log or the fakes.
 * Planned replies and failures have to be in place before the call that meets them. Much of the
 * app's state is shared between tests through singletons and the process environment, so some
 * tests put back what they changed.
 */
#include "LaunchEnvironment.h"

#include "Kit/Foundation/NotificationCenter.h"
#include "Lumo/app/AppDelegate.h"
#include "Lumo/backend/AuthenticationService.h"
#include "Lumo/backend/FaceModelDocuments.h"
#include "Lumo/backend/InstallAttribution.h"
#include "Lumo/backend/Model.h"
#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/backend/QueuePosition.h"
#include "Lumo/backend/ReadyNotifications.h"
#include "Lumo/backend/UserDataEraser.h"
#include "Lumo/video/VideoGenerator.h"

#include <array>
#include <cstdlib>
#include <fstream>

using namespace lumo;

namespace {

// Makes a snapshot directly, with no cloud involved. The parsed path is dereferenced without a
// check, so callers must pass a well-formed document path.
cloud::DocumentSnapshot document(const std::string& path, cloud::Fields fields) {
    return {*cloud::Path::parse(path), true, std::move(fields)};
}

// Replaces the locale variables of the process for one scope. All three are cleared first because
// LC_ALL and LC_MESSAGES outrank LANG, so a value inherited from the shell would otherwise hide
// the one under test. The environment belongs to the whole process, so an instance must not
// overlap with threads that read it.
class ScopedLocale {
  public:
    explicit ScopedLocale(const char* lang) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(name);
            // The value is copied into a string before the variable is removed, because the
            // pointer from getenv may not survive a change to the environment. nullopt records
            // "was not set", which is different from set but empty.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        // A null lang leaves all three variables unset.
        if (lang) ::setenv("LANG", lang, 1);
    }
    // Puts the saved state back, and removes a variable that did not exist before instead of
    // leaving it as an empty string.
    ~ScopedLocale() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

  private:
    // Keeping bare name pointers is fine because they point to string literals, which live as long
    // as the program.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

} // namespace

TEST(ModelFromDocument, ReadsEveryFieldWithItsDefault) {
    // The id "doc" is the last part of the path and is separate from the modelId field, "m-9".
    // Gender is lowercased, so "MaLe" is read as "male".
    auto full =
        modelFromDocument(document("userModels/u/models/doc", {{"modelId", "m-9"},
                                                               {"gender", "MaLe"},
                                                               {"status", 1},
                                                               {"imageUrls", cloud::Value::List{"a", "b"}}}));
    EXPECT_EQ(full, (Model{"doc", "", "male", "m-9", 1, {"a", "b"}}));

    // A field of the wrong type falls back to its default instead of being converted: the number 7
    // gives an empty modelId and the text "1" gives status 0. One bad element discards the whole
    // image list, so "a" is not kept either.
    auto odd = modelFromDocument(
        document("userModels/u/models/doc",
                 {{"modelId", 7}, {"status", "1"}, {"imageUrls", cloud::Value::List{"a", 2}}}));
    EXPECT_EQ(odd, (Model{"doc", "", "", "", 0, {}}));
}

TEST(FaceModelDocuments, APackIsFinishedOnlyWithAnIntegerStatusAboveTwo) {
    struct Case {
        cloud::Value status;
        bool finished;
    };
    // Both type and value count. 3 and 7 pass and 2 does not, while the text "3" and the
    // floating-point 3.0 are refused although they look like a passing number.
    const std::array cases{Case{3, true},
                           Case{7, true},
                           Case{2, false},
                           Case{0, false},
                           Case{"3", false},
                           Case{3.0, false},
                           Case{cloud::Value(), false}};
    for (const auto& c : cases) {
        cloud::Fields fields;
        // A null status stands for a document without the field, so the field is left out instead
        // of being stored as null.
        if (!c.status.isNull()) fields["status"] = c.status;
        EXPECT_EQ(FaceModelDocuments::isPackFinished(document("userModels/u/models/m/packs/p", fields)),
                  c.finished);
    }
    EXPECT_EQ(FaceModelDocuments::packsByDate("u", "m").collection(), "userModels/u/models/m/packs");
}

// Empty fixtures like this one give a group of tests its own suite name, since TEST_F takes the
// suite name from the class.
class Authentication : public LaunchEnvironment {};

TEST_F(Authentication, SignInSetsTheLocalePropertiesFromVersion16ClearsPersistenceAndNamesTheCustomer) {
    // Has to be in place before sign-in, which derives both properties from it: "de" becomes the
    // language and "CH" the country, and the ".UTF-8" suffix is in neither.
    ScopedLocale locale("de_CH.UTF-8");
    // Stays empty until the callback runs, so the comparison with true below fails for a callback
    // that never came as well as for a failed sign-in.
    std::optional<bool> succeeded;
    cloud->setNextSignInUid("anon-7");
    AuthenticationService().signInAnonymously(
        [&](cloud::Result<bool> r) { succeeded = r.ok() && r.value(); });
    queue->runUntilIdle();
    EXPECT_EQ(succeeded, true);
    EXPECT_EQ(cloud->userProperties().at("country"), "CH");
    EXPECT_EQ(cloud->userProperties().at("languagePreference"), "de");
    EXPECT_EQ(cloud->clearPersistenceCount(), 1);
    // The attribution customer takes the uid that the cloud handed out for this sign-in.
    EXPECT_EQ(InstallAttribution::shared().customerUserID(), "anon-7");
}

TEST_F(Authentication, OlderSystemsSetNoLocalePropertiesAndFailuresReportTheError) {
    ScopedLocale locale("C");
    std::optional<bool> succeeded;
    // The argument replaces the system version. At 15, below the 16 that the locale properties
    // need, sign-in still succeeds but sets no user properties.
    AuthenticationService(15).signInAnonymously([&](cloud::Result<bool> r) { succeeded = r.ok(); });
    queue->runUntilIdle();
    EXPECT_EQ(succeeded, true);
    EXPECT_TRUE(cloud->userProperties().empty());

    // The first half left a user signed in, so it is removed to let the failing attempt start
    // without one.
    cloud->setCurrentUser(std::nullopt);
    cloud->fail("signInAnonymously", cloud::Error::unavailable("offline"));
    std::optional<cloud::Error> error;
    AuthenticationService().signInAnonymously([&](cloud::Result<bool> r) {
        if (!r) error = r.error();
    });
    queue->runUntilIdle();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, "unavailable");
    // The count is still the 1 from the successful sign-in above: a failed sign-in does not clear
    // persistence.
    EXPECT_EQ(cloud->clearPersistenceCount(), 1);
}

class RemoteConfiguration : public LaunchEnvironment {};

TEST_F(RemoteConfiguration, ASuccessfulFetchActivatesAndSetsTheFlagFromTheKey) {
    for (bool present : {true, false}) {
        // The flag starts as the opposite of the expected result, so the check passes only if the
        // fetch writes it. With the key absent it goes from true to false, which shows that a
        // missing key turns the flag off.
        RemoteConfig::setOnboardingHelpGrow(!present);
        cloud->setRemoteConfigValues(present ? cloud::Fields{{"onboarding_help_grow", true}}
                                             : cloud::Fields{});
        // A counter, unlike a bool, also catches a completion that runs twice.
        int completions = 0;
        AppDelegate::fetchRemoteConfig([&](std::optional<cloud::Error> error) {
            EXPECT_FALSE(error.has_value());
            ++completions;
        });
        queue->runUntilIdle();
        EXPECT_EQ(cloud->minimumFetchInterval(), 0);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(RemoteConfig::onboardingHelpGrow(), present);
    }
    // The log keeps growing across both passes, so 2 means one line for each fetch.
    EXPECT_EQ(countOf("Config fetched!"), 2);
}

TEST_F(RemoteConfiguration, ThrottledNotFetchedAndFailedFetchesLeaveTheFlagAlone) {
    cloud->setRemoteConfigValues({{"onboarding_help_grow", true}});
    for (auto status :
         {cloud::RemoteConfigFetchStatus::throttled, cloud::RemoteConfigFetchStatus::noFetchYet}) {
        // The planned status covers the next fetch, so it is set again in each pass.
        cloud->setNextFetchStatus(status);
        int completions = 0;
        AppDelegate::fetchRemoteConfig([&](std::optional<cloud::Error>) { ++completions; });
        queue->runUntilIdle();
        // With these two statuses the completion is not called at all, so a caller must not depend
        // on it to carry on.
        EXPECT_EQ(completions, 0);
    }
    EXPECT_FALSE(cloud->configBool("onboarding_help_grow")); // nothing was activated

    // A real failure, unlike the two statuses above, does call the completion and hands it the
    // error.
    cloud->fail("fetchConfig", cloud::Error::unavailable("no network"));
    std::optional<cloud::Error> reported;
    AppDelegate::fetchRemoteConfig([&](std::optional<cloud::Error> error) { reported = error; });
    queue->runUntilIdle();
    ASSERT_TRUE(reported.has_value());
    EXPECT_GE(lineOf("Error when fetching config: unavailable: no network"), 0);
    // The cloud holds true for this key, so a flag that is still false shows that none of the
    // three fetches copied it.
    EXPECT_FALSE(RemoteConfig::onboardingHelpGrow());
    // lineOf returns -1 when no line matches, so a negative index means the success line was never
    // logged.
    EXPECT_LT(lineOf("Config fetched!"), 0);
}

class PushToken : public LaunchEnvironment {};

TEST_F(PushToken, EachTokenReplacesTheUsersTokenDocumentAndAnAbsentOneIsStoredEmpty) {
    cloud->setCurrentUid("u1");
    // The extra field shows whether a token write merges or replaces. After "tok-1" arrives only
    // fcmToken is left, so the whole document is replaced.
    cloud->putDocument("fcmTokens/u1", {{"fcmToken", "old"}, {"other", 1}});
    auto app = std::make_shared<AppDelegate>();
    app->messagingDidReceiveRegistrationToken(std::string("tok-1"));
    queue->runUntilIdle();
    EXPECT_EQ(cloud->document("fcmTokens/u1"), (cloud::Fields{{"fcmToken", "tok-1"}}));
    // A missing token overwrites "tok-1" with an empty string; the document is neither deleted nor
    // left with the old token.
    app->messagingDidReceiveRegistrationToken(std::nullopt);
    queue->runUntilIdle();
    EXPECT_EQ(cloud->document("fcmTokens/u1"), (cloud::Fields{{"fcmToken", ""}}));
}

TEST_F(PushToken, ATokenBeforeSignInIsNotStoredUntilItIsReportedAgainAfterSignIn) {
    cloud->setRegistrationToken(std::string("tok-early"));
    auto app = AppDelegate::start(cloud, nullptr);
    queue->runUntilIdle();
    // Messaging already has a token at this point, but the document path needs a uid, so nothing
    // is written.
    EXPECT_TRUE(cloud->documents().empty());

    cloud->setCurrentUid("u1");
    // Registering for pushes hands messaging the device token, which reports its token again.
    app->applicationDidRegisterForRemoteNotificationsWithDeviceToken({1, 2, 3});
    queue->runUntilIdle();
    EXPECT_EQ(cloud->platformPushToken(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(cloud->document("fcmTokens/u1"), (cloud::Fields{{"fcmToken", "tok-early"}}));

    // With a user signed in, a changed token is stored without any further call to the app.
    cloud->setRegistrationToken(std::string("tok-new"));
    queue->runUntilIdle();
    EXPECT_EQ(cloud->document("fcmTokens/u1"), (cloud::Fields{{"fcmToken", "tok-new"}}));
}

TEST_F(PushToken, EverySendNotificationPostAsksAgainAndRegistersEvenWhenAlreadyGranted) {
    auto app = AppDelegate::start(cloud, nullptr);
    // Permission is granted already, so two requests and two registrations for two posts show that
    // the handler does not skip work on that account.
    fakes->notifications->status = kit::NotificationAuthorizationStatus::authorized;
    kit::NotificationCenter::defaultCenter().post(NotificationSettingsHandler::sendNotification);
    kit::NotificationCenter::defaultCenter().post(NotificationSettingsHandler::sendNotification);
    queue->runUntilIdle();
    EXPECT_EQ(fakes->notifications->requestCount, 2);
    EXPECT_EQ(fakes->notifications->registrations, 2);
}

class NotifyMe : public LaunchEnvironment {};

TEST_F(NotifyMe, ThePermissionStepForEachStatus) {
    using Status = kit::NotificationAuthorizationStatus;
    using Screen = NotificationSettingsHandler::Screen;
    struct Case {
        const char* name;
        Status status;
        // The answer the fake gives if the person is asked; it plays no part when the status is
        // already decided.
        bool grant;
        Screen screen;
        // Empty when no confirmation may appear.
        std::optional<std::string> confirmation;
        int posts;
        std::vector<std::string> opened;
        // Null where the case expects nothing in particular in the log.
        const char* logLine;
    };
    // The wording follows the screen that asked: the training screen promises a photo and the
    // video wait screen a video.
    const std::string photo = "Notification set. We will notify you when the photo is ready.";
    const std::string video = "Notification set. We will notify you when the video is ready.";
    // An undecided status posts once whether or not the person agrees, but the confirmation needs
    // a yes. A denied one opens the settings and posts nothing. An authorized one confirms on both
    // screens but posts only from training. Provisional matches none of these and just logs.
    const std::vector<Case> cases{
        {"never asked, allowed",
         Status::notDetermined,
         true,
         Screen::videoWait,
         video,
         1,
         {},
         "Notification permission haven't been asked yet"},
        {"never asked, refused",
         Status::notDetermined,
         false,
         Screen::training,
         std::nullopt,
         1,
         {},
         "Notification permission haven't been asked yet"},
        {"denied",
         Status::denied,
         true,
         Screen::training,
         std::nullopt,
         0,
         {"app-settings:"},
         "Settings opened: true"},
        {"granted, training", Status::authorized, true, Screen::training, photo, 1, {}, nullptr},
        {"granted, wait screen", Status::authorized, true, Screen::videoWait, video, 0, {}, nullptr},
        {"provisional", Status::provisional, true, Screen::training, std::nullopt, 0, {}, "Unknow Status"},
    };
    int posts = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsHandler::sendNotification, [&](const kit::Notification&) { ++posts; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter, the opened links and the planned answer carry over between cases, so they
        // are set afresh before each call.
        posts = 0;
        fakes->urlOpener->opened.clear();
        fakes->notifications->grant = c.grant;
        std::optional<std::string> shown;
        NotificationSettingsHandler::handleNotificationSettings(
            c.status, c.screen, [&](const std::string& title, const std::string& message) {
                EXPECT_EQ(title, "Success");
                shown = message;
            });
        queue->runUntilIdle();
        EXPECT_EQ(shown, c.confirmation);
        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(fakes->urlOpener->opened, c.opened);
        if (c.logLine) {
            EXPECT_GE(lineOf(c.logLine), 0);
        }
    }
    // The observer writes to a local variable by reference, so it has to be removed before the
    // test returns; a later post would otherwise write to a dead variable.
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(RemoteConfiguration, SettingsComeFromTheDataFolderWithDefaultsForWhatIsMissing) {
    AppConfiguration defaults;
    {
        // The inner scope closes the stream, so the text is on disk before reload reads the file.
        std::ofstream out(root / AppConfiguration::fileName);
        // supportMail has the wrong type on purpose. It falls back to its default while the valid
        // entries beside it are still used, so one bad value does not spoil the file.
        out << R"({"storeIdentifier": "1234567890", "supportMail": 5, "videoWebhookURL": "http://127.0.0.1:9/hook"})";
    }
    AppConfiguration::reload();
    const auto& settings = AppConfiguration::current();
    EXPECT_EQ(settings.storeIdentifier, "1234567890");
    EXPECT_EQ(settings.supportMail, defaults.supportMail);
    // The file does not mention this key, so the built-in value stays; its length is compared, not
    // its text.
    EXPECT_EQ(settings.attributionDeveloperKey.size(), 22u);
    EXPECT_EQ(settings.videoWebhookURL, "http://127.0.0.1:9/hook");

    // Opening the file again empties it, and the temporary stream closes at the end of the
    // statement, before the reload.
    std::ofstream(root / AppConfiguration::fileName) << "not json";
    AppConfiguration::reload();
    // A file that cannot be parsed brings back the defaults instead of keeping the values loaded
    // before it, so the webhook address is unset again.
    EXPECT_EQ(AppConfiguration::current().storeIdentifier, defaults.storeIdentifier);
    EXPECT_FALSE(AppConfiguration::current().videoWebhookURL.has_value());
}

namespace {

class ReadyMessages : public LaunchEnvironment {};

cloud::Fields message(const std::string& title, const std::string& sentAt) {
    return {{"title", title}, {"body", "Ready."}, {"sentAt", sentAt}};
}

} // namespace

TEST_F(ReadyMessages, AFirstRunStoresTheTokenOnceSignedInAndShowsEachMessageOnceOldestFirst) {
    cloud->setRegistrationToken(std::string("tok-first-run"));
    // The returned delegate is not kept, yet tokens and messages are still handled below, so the
    // running app does not rely on the caller to hold it.
    AppDelegate::start(cloud, nullptr);
    queue->runUntilIdle();
    EXPECT_TRUE(cloud->documents().empty()) << "no user yet: nothing is stored";

    cloud->setNextSignInUid("u1");
    AuthenticationService().signInAnonymously([](cloud::Result<bool>) {});
    queue->runUntilIdle();
    // Signing in is enough here: the token known before there was a user is stored without the
    // test reporting it again.
    EXPECT_EQ(cloud->document("fcmTokens/u1"), (cloud::Fields{{"fcmToken", "tok-first-run"}}));

    cloud->putDocument("userMessages/u1/messages/b",
                       message("Your video is ready", "2026-12-14 10:00:05 +0000"));
    cloud->putDocument("userMessages/u1/messages/a",
                       message("Your photos are ready", "2026-12-14 10:00:01 +0000"));
    queue->runUntilIdle();
    using Shown = std::vector<std::pair<std::string, std::string>>;
    // The inbox is already listening, so messages appear in the order they arrive. The video
    // message was put first and is shown first, although its sentAt is four seconds later.
    EXPECT_EQ(fakes->notifications->shown,
              (Shown{{"Your video is ready", "Ready."}, {"Your photos are ready", "Ready."}}));
    EXPECT_FALSE(cloud->document("userMessages/u1/messages/a")) << "a shown message leaves the inbox";
    EXPECT_FALSE(cloud->document("userMessages/u1/messages/b"));

    // Two messages waiting at once come oldest first.
    fakes->notifications->shown.clear();
    // Stopping the inbox lets both messages pile up, so that start finds them together. The later
    // one is stored first, to keep arrival order from giving the expected result.
    ReadyNotifications::shared().stop();
    cloud->putDocument("userMessages/u1/messages/d", message("second", "2026-12-14 11:00:02 +0000"));
    cloud->putDocument("userMessages/u1/messages/c", message("first", "2026-12-14 11:00:01 +0000"));
    ReadyNotifications::shared().start();
    queue->runUntilIdle();
    EXPECT_EQ(fakes->notifications->shown, (Shown{{"first", "Ready."}, {"second", "Ready."}}));
}

TEST_F(ReadyMessages, APersonWhoRefusedNotificationsIsNotShownThemAndTheInboxStillEmpties) {
    cloud->setCurrentUid("u1");
    fakes->notifications->status = kit::NotificationAuthorizationStatus::denied;
    AppDelegate::start(cloud, nullptr);
    cloud->putDocument("userMessages/u1/messages/a",
                       message("Your photos are ready", "2026-12-14 10:00:01 +0000"));
    queue->runUntilIdle();
    EXPECT_TRUE(fakes->notifications->shown.empty());
    // The message is removed even though it was not shown, so it will not turn up late if the
    // person allows notifications afterwards.
    EXPECT_FALSE(cloud->document("userMessages/u1/messages/a"));
}

TEST_F(ReadyMessages, NotifyMeStoresTheTokenAgainForTheSignedInUser) {
    cloud->setCurrentUid("u1");
    cloud->setRegistrationToken(std::string("tok"));
    auto app = AppDelegate::start(cloud, nullptr);
    queue->runUntilIdle();
    // Removes the copy stored at start, so the document checked below can only come from the post.
    cloud->removeDocument("fcmTokens/u1");
    kit::NotificationCenter::defaultCenter().post(NotificationSettingsHandler::sendNotification);
    queue->runUntilIdle();
    EXPECT_EQ(cloud->document("fcmTokens/u1"), (cloud::Fields{{"fcmToken", "tok"}}));
}

TEST_F(ReadyMessages, AReadyMessageBringsAFinishedVideoIntoTheListWithoutAPull) {
    cloud->setCurrentUid("u1");
    AppDelegate::start(cloud, nullptr);
    queue->runUntilIdle();
    auto& videos = VideoGenerator::shared();
    ASSERT_TRUE(videos.userGeneratedVideos.empty());
    cloud->putDocument(
        "videoModels/u1/models/v1",
        {{"status", 3}, {"prompt", "waves"}, {"modelDate", "2026-12-14 10:00:00 +0000"}, {"isDeleted", 0}});
    // Draining the queue before the message exists separates the two triggers: the stored video
    // alone must not change the list.
    queue->runUntilIdle();
    EXPECT_TRUE(videos.userGeneratedVideos.empty()) << "nothing follows the videos here but the message";
    cloud->putDocument("userMessages/u1/messages/a",
                       message("Your video is ready", "2026-12-14 10:00:05 +0000"));
    queue->runUntilIdle();
    ASSERT_EQ(videos.userGeneratedVideos.size(), 1u);
    EXPECT_EQ(videos.userGeneratedVideos[0].videoId, "v1");
    // The generator is shared by the whole process, so the list is emptied for later tests that
    // expect to start without videos.
    videos.userGeneratedVideos.clear();
}

class QueuePositions : public LaunchEnvironment {};

TEST_F(QueuePositions, TheServersNumberOrNoneWhenItSaysNothingUsable) {
    struct Case {
        const char* name;
        std::optional<cloud::Result<cloud::Value>> reply;
        std::optional<int> expected;
    };
    using cloud::Value;
    // Zero is a real answer, meaning nobody is ahead. An error, a number sent as text and a
    // negative number all become "none", so the caller cannot tell a failed call from an unusable
    // reply.
    const std::array cases{
        Case{"a number", cloud::Result<Value>(Value(Value::Map{{"ahead", 4}})), 4},
        Case{"nobody ahead", cloud::Result<Value>(Value(Value::Map{{"ahead", 0}})), 0},
        Case{"an error", cloud::Result<Value>(cloud::Error::notFound("no function")), std::nullopt},
        Case{"no number", cloud::Result<Value>(Value(Value::Map{{"ahead", "4"}})), std::nullopt},
        Case{"a negative number", cloud::Result<Value>(Value(Value::Map{{"ahead", -1}})), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud->queueReply("queuePosition", *c.reply);
        // The outer optional tells whether the callback ran and the inner one holds its answer, so
        // "no position" is not mistaken for "no reply yet".
        std::optional<std::optional<int>> got;
        QueuePosition::fetch("imageGenerator", [&](std::optional<int> ahead) { got = ahead; });
        EXPECT_FALSE(got) << "answers on a later turn of the main queue";
        queue->runUntilIdle();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expected);
    }
    ASSERT_FALSE(cloud->callsNamed("queuePosition").empty());
    // Calls are recorded across all cases, so index 0 is the request of the first one.
    EXPECT_EQ(cloud->callsNamed("queuePosition")[0].data,
              (Value(Value::Map{{"function", "imageGenerator"}})));
}

class DeleteMyData : public LaunchEnvironment {};

TEST_F(DeleteMyData, ARefusalTouchesNothingOnTheDeviceAndSuccessEmptiesIt) {
    cloud->setCurrentUid("u1");
    cloud->putDocument("userModels/u1/models/m1", {{"status", 1}});
    // Stands for the person's local creations, which must survive a refusal and disappear on
    // success.
    auto creation = kit::Paths::documentsDirectory() / "c1" / "PromptPhoto.jpg";
    std::filesystem::create_directories(creation.parent_path());
    std::ofstream(creation) << "jpeg";
    kit::UserDefaults::standard().setBool(true, "isOnboardingCompleted");

    cloud->fail("deleteUserData", cloud::Error::unavailable("offline"));
    // Two levels again: the outer optional says the callback ran, the inner one carries an error
    // if there was one.
    std::optional<std::optional<cloud::Error>> result;
    UserDataEraser::eraseEverything([&](std::optional<cloud::Error> e) { result = e; });
    queue->runUntilIdle();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->code, "unavailable");
    // Everything on the device and in the cloud is intact after the refusal, so the person can try
    // again without having lost anything.
    EXPECT_TRUE(std::filesystem::exists(creation));
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("isOnboardingCompleted"));
    EXPECT_TRUE(cloud->document("userModels/u1/models/m1"));

    // Clears the first answer, so the check below cannot pass on a stale result.
    result.reset();
    UserDataEraser::eraseEverything([&](std::optional<cloud::Error> e) { result = e; });
    queue->runUntilIdle();
    ASSERT_TRUE(result);
    // The callback ran and its inner optional is empty, which is how success is reported.
    EXPECT_FALSE(*result);
    EXPECT_FALSE(std::filesystem::exists(creation));
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("isOnboardingCompleted"));
    EXPECT_FALSE(cloud->document("userModels/u1/models/m1"));
    // Erasing also ends the session, so the next launch starts without a user.
    EXPECT_FALSE(cloud->currentUser());
}
