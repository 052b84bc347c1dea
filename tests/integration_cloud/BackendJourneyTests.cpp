// lumo-server's generation work seen from the app's side, over HttpCloud: addresses that survive a
// restart on another port, ready messages reaching the desktop notification port exactly once,
// failures that end in a status the app understands, answers that do not tell another user's data
// from missing data, and a first run that gets the server's configuration.
#include "ServerProcess.h"
#include "ServerTraces.h"

#include "Cloud/HttpCloud.h"
#include "Cloud/Json.h"
#include "Kit/Dispatch/RunLoopMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Paths.h"
#include "Kit/Foundation/UserDefaults.h"
#include "Kit/Testing/ServiceDoubles.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/Window.h"
#include "Lumo/app/AppDelegate.h"
#include "Lumo/app/RemoteConfig.h"
#include "Lumo/backend/AuthenticationService.h"
#include "Lumo/backend/Backend.h"
#include "Lumo/backend/FaceModelDocuments.h"
#include "Lumo/backend/NotificationSettingsHandler.h"
#include "Lumo/backend/QueuePosition.h"
#include "Lumo/backend/ReadyNotifications.h"
#include "Lumo/backend/UserDataEraser.h"
#include "Lumo/support/OnboardingViewController.h"
#include "Lumo/support/OnboardingViewModel.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

using namespace cloud;
using namespace cloudtest;

namespace {

// Reads the whole test photo in binary mode. If the file cannot be opened the vector comes back
// empty and nothing is thrown, so a wrong LUMO_SOURCE_DIR first shows up later, in whatever uses
// the bytes.
std::vector<std::uint8_t> picture() {
    std::ifstream in(std::string(LUMO_SOURCE_DIR) + "/tests/platform_imaging/data/astronaut.jpg",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A JPEG whose header is fine and whose data stops early: accepted at upload, useless for training.
std::vector<std::uint8_t> brokenPicture() {
    auto bytes = picture();
    // Integer division keeps the first third: 90,000 bytes would become 30,000. The start of the
    // file, where a JPEG keeps its header, is untouched.
    bytes.resize(bytes.size() / 3);
    return bytes;
}

// Jobs left in a server's table, counted straight from its store.
struct JobCounts {
    long long total = 0, unfinished = 0;
};
// Opens the store directly instead of asking the server, so it can run once the server process is
// gone.
JobCounts jobsIn(const std::filesystem::path& store) {
    JobCounts out;
    sqlite3* db = nullptr;
    // Read-only mode keeps the check from changing the store, and SQLite does not create a missing
    // file in this mode.
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto count = [db](const char* sql) {
            sqlite3_stmt* s = nullptr;
            // Stays -1 when the statement cannot be prepared or gives no row, which keeps a failed
            // query apart from a real count of zero.
            long long n = -1;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                n = sqlite3_column_int64(s, 0);
            // Finalizing a null statement does nothing, so this line also serves the case where
            // preparing failed.
            sqlite3_finalize(s);
            return n;
        };
        out.total = count("SELECT COUNT(*) FROM jobs");
        out.unfinished = count("SELECT COUNT(*) FROM jobs WHERE state IN ('pending', 'running')");
    }
    // SQLite wants the handle closed even when opening it failed, so this stands outside the
    // condition.
    sqlite3_close(db);
    return out;
}

// Fixture that plays the app: real server processes and HttpCloud clients on one side, a main
// queue and faked device services on the other. Completions are expected on the main queue, which
// runs only while a helper pumps it, so a test has to wait through wait, done, eventually or
// queue->runUntil and never by sleeping. Servers belong to the test bodies and are therefore
// destroyed before TearDown runs.
class BackendJourney : public ::testing::Test {
  public: // the case tables below drive the fixture from lambdas
    // Points the process-wide state (main queue, data directory, defaults, services) at this
    // test's own objects, so nothing carries over from the test before.
    void SetUp() override {
        kit::MainQueue::setMain(queue);
        kit::Paths::setDataDirectory(folder.path() / "device");
        kit::UserDefaults::resetStandard();
        fakes = kit::testing::FakeServices::install();
    }
    // The order matters: the notification listener stops and the shared client is unset first,
    // then the queue runs for 50 ms so that work already posted can finish, and only then does the
    // fixture let go of the clients that work may use.
    void TearDown() override {
        lumo::ReadyNotifications::shared().stop();
        lumo::Backend::setClient(nullptr);
        queue->runUntil([] { return false; }, 0.05);
        clients.clear();
        kit::UserDefaults::resetStandard();
    }

    // Every server of a test gets the same "server" folder, which is how a restart finds the
    // earlier data again. Two of them must therefore not run at once. The short training and pack
    // times are appended after the caller's arguments.
    std::unique_ptr<ServerProcess> startServer(std::vector<std::string> extra = {}, int port = 0) {
        extra.insert(extra.end(), {"--training-seconds", "0.3", "--pack-seconds", "0.1"});
        return std::make_unique<ServerProcess>(folder.path() / "server", extra, port);
    }
    // The device name selects the session file. Calling this again with the same name gives a
    // client that continues as the same user, as after an app restart, while another name stands
    // for another device with its own sign-in.
    std::shared_ptr<HttpCloud> clientOf(const ServerProcess& server, const std::string& device = "device") {
        HttpCloud::Options options;
        options.sessionFile = folder.path() / device / "session.json";
        // Short delays, in seconds, so that a client that lost its server tries again well within
        // the time limits of the tests.
        options.reconnectDelay = 0.05;
        options.maxReconnectDelay = 0.5;
        auto client = std::make_shared<HttpCloud>(server.baseURL(), options);
        // The fixture shares ownership, so a client outlives the test body and is still there for
        // callbacks that run during TearDown.
        clients.push_back(client);
        return client;
    }

    // Turns a callback call into a blocking one: start receives a completion that fills out, and
    // the queue is pumped until that has happened. Start is called exactly once. A timeout throws,
    // which GoogleTest reports as a failure of the running test.
    template <typename T, typename Start> T wait(Start start, double seconds = 30) {
        std::optional<T> out;
        // emplace marks out as filled even when the value is itself an empty optional, as it is
        // for done, where an empty Error means success.
        start([&](T value) { out.emplace(std::move(value)); });
        if (!queue->runUntil([&] { return out.has_value(); }, seconds))
            throw std::runtime_error("no completion in time");
        return std::move(*out);
    }
    // Answers the call's error, or nothing on success. Callers that ignore the answer rely on a
    // later check to notice a failed write.
    std::optional<Error> done(const std::function<void(Completion)>& start) {
        return wait<std::optional<Error>>([&](auto d) { start(d); });
    }
    // Polls `condition` while the main queue runs, for at most `seconds`.
    bool eventually(const std::function<bool()>& condition, double seconds = 60) {
        // The condition is tested before the first pump, so one that already holds costs no delay.
        // A condition may itself wait for the server, so a single round can take longer than the
        // 50 ms pause and the call can run past the deadline.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            queue->runUntil([] { return false; }, 0.05);
        }
        // One last look after the deadline, for a change that arrived during the final pause.
        return condition();
    }
    // Throws instead of returning an empty id, because the helpers that follow build their paths
    // from the uid.
    std::string signIn(HttpCloud& client) {
        auto user = wait<Result<User>>([&](auto d) { client.signInAnonymously(d); });
        if (!user.ok()) throw std::runtime_error(user.error().description());
        return user->uid;
    }
    // A failed read gives an empty snapshot, the same as having no fields to show. That lets
    // polling conditions go on through a request that fails while the server is busy.
    DocumentSnapshot document(HttpCloud& client, const std::string& path) {
        auto got = wait<Result<DocumentSnapshot>>([&](auto d) { client.getDocument(path, d); });
        return got.ok() ? got.value() : DocumentSnapshot{};
    }
    // Moving data out of the captured parameter works because wait calls its start function only
    // once. The limit is 120 seconds instead of the usual 30.
    Result<Value> call(HttpCloud& client, const std::string& name, Value data) {
        return wait<Result<Value>>([&](auto d) { client.call(name, std::move(data), d); }, 120);
    }

    // Uploads selfies as the photo checker does; answers their download addresses.
    Value::List uploadSelfies(HttpCloud& client, const std::vector<std::uint8_t>& bytes, int count = 8) {
        Value::List urls;
        // Needs a signed-in client, since currentUser is dereferenced without a check. The same
        // holds for train, writeAppDocuments and packStatus.
        const std::string uid = client.currentUser()->uid;
        for (int i = 0; i < count; ++i) {
            // A fresh UUID for each file keeps repeated uploads of the same bytes from overwriting
            // one another.
            std::string path = uid + "/" + kit::uuidString() + ".jpg";
            if (auto error = done([&](auto d) { client.upload(path, bytes, "image/jpg", d); }))
                throw std::runtime_error(error->description());
            auto url = wait<Result<std::string>>([&](auto d) { client.downloadURL(path, d); });
            urls.push_back(url.value());
        }
        return urls;
    }
    // One prompt with one image, so a finished pack holds exactly one picture. The restart test
    // counts on that, and totalImageCount in writeAppDocuments matches it.
    static Value prompts() {
        return Value::List{Value::Map{{"id", "t1"},
                                      {"prompt", "portrait in a neon city at night, in a cyberpunk style"},
                                      {"negativePrompt", "blurry"},
                                      {"seed", 7},
                                      {"imagesPerPrompt", 1}}};
    }
    // "sendTrain", then the app's own model and pack documents; answers the model id.
    std::string train(HttpCloud& client, const Value::List& selfies, const std::string& packId) {
        const std::string uid = client.currentUser()->uid;
        // This call has to come first, because the server chooses the model id and the documents
        // written afterwards are stored under it.
        auto reply = call(client, "sendTrain",
                          Value::Map{{"userId", uid},
                                     {"packId", packId},
                                     {"userType", "woman"},
                                     {"images", selfies},
                                     {"prompts", prompts()}});
        if (!reply.ok()) throw std::runtime_error("sendTrain: " + reply.error().description());
        std::string modelId = reply.value()["body"]["modelId"].asString();
        writeAppDocuments(client, modelId, packId);
        return modelId;
    }
    // Writes what the app itself records next to the server's work: the model, then the pack below
    // it, both with status 1. Merging leaves alone any other fields the server may already have
    // put there.
    void writeAppDocuments(HttpCloud& client, const std::string& modelId, const std::string& packId) {
        const std::string uid = client.currentUser()->uid;
        const std::string model = lumo::FaceModelDocuments::modelsCollection(uid) + "/" + modelId;
        done([&](auto d) {
            client.mergeDocument(model, {{"modelId", modelId}, {"userId", uid}, {"status", 1}}, d);
        });
        done([&](auto d) {
            client.mergeDocument(model + "/packs/" + packId,
                                 {{"modelId", modelId},
                                  {"userId", uid},
                                  {"status", 1},
                                  {"packDate", "2026-12-14 10:00:00 +0000"},
                                  {"totalImageCount", 1}},
                                 d);
        });
    }
    // The tests read the status like this: 1 is what the app writes at the start, 2 means trained
    // with the pack still to come, 3 means finished, and failedStatus, below zero, means it ended
    // without a result.
    std::int64_t packStatus(HttpCloud& client, const std::string& modelId, const std::string& packId) {
        const std::string uid = client.currentUser()->uid;
        return lumo::FaceModelDocuments::packStatus(
            document(client, lumo::FaceModelDocuments::packsCollection(uid, modelId) + "/" + packId));
    }

    // Declared first and so destroyed last, after the queue, the fakes and the clients that may
    // still use files in it.
    TemporaryDirectory folder;
    std::shared_ptr<kit::RunLoopMainQueue> queue = std::make_shared<kit::RunLoopMainQueue>();
    std::shared_ptr<kit::testing::FakeServices> fakes;
    std::vector<std::shared_ptr<HttpCloud>> clients;
};

TEST_F(BackendJourney, StoredAddressesStillLoadAfterARestartOnAnotherPort) {
    auto server = startServer();
    auto client = clientOf(*server);
    const std::string uid = signIn(*client);
    const std::string modelId = train(*client, uploadSelfies(*client, picture()), "PACK-A");
    ASSERT_TRUE(eventually([&] { return packStatus(*client, modelId, "PACK-A") == 3; }));
    auto video =
        call(*client, "videoGenerator",
             Value::Map{{"animationPrompts", "0: a lighthouse at dusk | 10: a storm"}, {"webhookUrl", ""}});
    ASSERT_TRUE(video.ok()) << video.error().description();
    // The app's document for the video carries the id the server answered, so it can only be
    // written after the call.
    const std::string videoDoc = "videoModels/" + uid + "/models/" + video.value()["videoId"].asString();
    done([&](auto d) {
        client->mergeDocument(videoDoc, {{"status", 1}, {"videoId", video.value()["videoId"]}}, d);
    });
    // Waits for the finished status before the restart, so the address read later belongs to work
    // the first server completed.
    ASSERT_TRUE(eventually([&] { return document(*client, videoDoc).integer("status") == 3; }, 120));
    auto catalogue = wait<Result<QuerySnapshot>>([&](auto d) {
        client->getQuery(Query("realisticAiCategories").whereEqualTo("gender", "female"), d);
    });
    ASSERT_TRUE(catalogue.ok() && !catalogue->empty());
    // Keeps the document's path, not its imageUrl, so that the address is read afresh from the
    // second server.
    const std::string sample = catalogue->documents[0].path.string();
    const int firstPort = server->port();
    // The old process must be gone before the next one starts on the same folder. Assigning the
    // new server directly would construct it while the old one is still running.
    server.reset();

    server = startServer();
    ASSERT_NE(server->port(), firstPort) << "the restart must land on another port";
    // Same device name, so the stored session is picked up and uid still applies without another
    // sign-in.
    client = clientOf(*server);
    auto load = [](const std::string& url) { return rawRequest("GET", url); };
    std::string videoUrl = document(*client, videoDoc).string("videoUrl");
    // rfind with start position 0 is a prefix test: the address has to begin with the new server's
    // base URL, port included, although the video was made under the first one.
    EXPECT_EQ(videoUrl.rfind(server->baseURL(), 0), 0u) << videoUrl;
    auto videoBytes = load(videoUrl);
    EXPECT_EQ(videoBytes.status, 200);
    // An MP4 file starts with a four-byte box size followed by the box type, so bytes 4 to 7 spell
    // "ftyp".
    EXPECT_EQ(videoBytes.body.substr(4, 4), "ftyp") << "a finished video";
    std::string sampleUrl = document(*client, sample).string("imageUrl");
    EXPECT_EQ(load(sampleUrl).status, 200) << sampleUrl;
    auto results =
        call(*client, "getResult", Value::Map{{"userId", uid}, {"modelId", modelId}, {"packId", "PACK-A"}});
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results.value()["body"]["results"].asList().size(), 1u);
    EXPECT_EQ(load(results.value()["body"]["results"].asList()[0].asString()).status, 200)
        << "a pack's picture";

    // The app's own server keeps its port where it can, so addresses kept on the device stay valid.
    const int secondPort = server->port();
    // Released first here too, since the port can only be taken again once the old process has let
    // go of it.
    server.reset();
    server = startServer({"--keep-port"});
    EXPECT_EQ(server->port(), secondPort);
}

TEST_F(BackendJourney, AskingToBeNotifiedShowsEachReadyMessageOnceAlsoAfterTheAppWasClosed) {
    auto server = startServer();
    auto client = clientOf(*server);
    lumo::AppDelegate::start(client, nullptr);
    std::optional<bool> signedIn;
    // Signs in through the app's own service, not the fixture's signIn, so that what the app does
    // after a sign-in takes place as well, such as storing the token checked below.
    lumo::AuthenticationService().signInAnonymously([&](cloud::Result<bool> r) { signedIn = r.ok(); });
    ASSERT_TRUE(queue->runUntil([&] { return signedIn.has_value(); }, 30));
    ASSERT_TRUE(*signedIn);
    const std::string uid = client->currentUser()->uid;
    // The first run's token reached the backend once the sign-in completed.
    ASSERT_TRUE(
        eventually([&] { return !document(*client, "fcmTokens/" + uid).string("fcmToken").empty(); }, 10));

    // "Notify Me When Ready" with the permission not asked yet.
    lumo::NotificationSettingsHandler::handleNotificationSettings(
        kit::NotificationAuthorizationStatus::notDetermined,
        lumo::NotificationSettingsHandler::Screen::training, [](const std::string&, const std::string&) {});
    const std::string modelId = train(*client, uploadSelfies(*client, picture()), "PACK-N1");
    // A reference to the fake's list, so each later size check sees messages added in the
    // meantime.
    auto& shown = fakes->notifications->shown;
    ASSERT_TRUE(eventually([&] { return !shown.empty(); }));
    EXPECT_EQ(shown[0].first, "Your photos are ready");
    // Exactly one: the inbox is empty once the message was shown, so nothing more can come of it.
    auto inbox = [&] {
        return wait<Result<QuerySnapshot>>(
            [&](auto d) { client->getQuery(Query(lumo::ReadyNotifications::inbox(uid)), d); });
    };
    ASSERT_TRUE(eventually([&] { return inbox()->empty(); }, 10));
    EXPECT_EQ(shown.size(), 1u);

    // The app is closed; a second pack finishes meanwhile.
    lumo::ReadyNotifications::shared().stop();
    // Renders another pack from the model that is already trained, so no selfies are sent. The
    // call bypasses train, which is why the app's documents are written separately afterwards.
    auto reply = call(
        *client, "sendTrainPack",
        Value::Map{{"userId", uid}, {"modelId", modelId}, {"packId", "PACK-N2"}, {"prompts", prompts()}});
    ASSERT_TRUE(reply.ok()) << reply.error().description();
    writeAppDocuments(*client, modelId, "PACK-N2");
    ASSERT_TRUE(eventually([&] { return packStatus(*client, modelId, "PACK-N2") == 3; }));
    // The message has to be waiting in the inbox before the next start, otherwise that start would
    // not show that stored messages are picked up.
    ASSERT_TRUE(eventually([&] { return inbox()->size() == 1; }, 10));
    EXPECT_EQ(shown.size(), 1u) << "nothing is shown while the app is closed";

    // The next start shows it, once.
    auto nextStart = clientOf(*server);
    lumo::AppDelegate::start(nextStart, nullptr);
    ASSERT_TRUE(eventually([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1].first, "Your photos are ready");
    ASSERT_TRUE(eventually([&] { return inbox()->empty(); }, 10));
    lumo::ReadyNotifications::shared().stop();
    auto third = clientOf(*server);
    lumo::AppDelegate::start(third, nullptr);
    // There is no event to wait for when nothing should happen, so the queue simply runs for a
    // full second to give a repeated message the chance to appear.
    queue->runUntil([] { return false; }, 1.0);
    EXPECT_EQ(shown.size(), 2u) << "a shown message is not shown again";
}

TEST_F(BackendJourney, FailuresEndInAStatusTheAppUnderstandsAndTheJobTableStaysBounded) {
    const auto store = folder.path() / "server" / "lumo.sqlite";
    struct Case {
        const char* name;
        // Takes the owning pointer by reference, because the last case replaces the server and
        // whatever follows must use the new one.
        std::function<std::int64_t(BackendJourney&, std::unique_ptr<ServerProcess>&)> run;
    };
    const std::array cases{
        Case{"no usable selfie",
             [](BackendJourney& t, std::unique_ptr<ServerProcess>& server) {
                 // Each case has its own device name and thereby its own user, so a failed model
                 // cannot affect the next case.
                 auto client = t.clientOf(*server, "no-selfie");
                 t.signIn(*client);
                 auto modelId = t.train(*client, t.uploadSelfies(*client, brokenPicture()), "PACK-F1");
                 // The result of eventually is ignored on purpose: the status is read again and
                 // returned, so a timeout appears as a mismatch that shows the actual value.
                 t.eventually([&] { return t.packStatus(*client, modelId, "PACK-F1") < 0; });
                 return t.packStatus(*client, modelId, "PACK-F1");
             }},
        Case{"the pack job throws",
             [](BackendJourney& t, std::unique_ptr<ServerProcess>& server) {
                 auto client = t.clientOf(*server, "throws");
                 const std::string uid = t.signIn(*client);
                 auto modelId = t.train(*client, t.uploadSelfies(*client, picture()), "PACK-F2");
                 // Trained (status 2): then the faces the pack is rendered from disappear.
                 t.eventually([&] { return t.packStatus(*client, modelId, "PACK-F2") == 2; });
                 // Eight faces, numbered 0 to 7, matching the default number of selfies in
                 // uploadSelfies. Changing that default means changing this loop.
                 for (int i = 0; i < 8; ++i)
                     t.done([&](auto d) {
                         client->deleteObject(
                             uid + "/models/" + modelId + "/face-" + std::to_string(i) + ".jpg", d);
                     });
                 // Waits for any change away from 2, not just for a failure, so a pack that
                 // wrongly finishes with 3 is reported at once and does not use up the whole
                 // minute.
                 t.eventually([&] { return t.packStatus(*client, modelId, "PACK-F2") != 2; });
                 return t.packStatus(*client, modelId, "PACK-F2");
             }},
        Case{"the server is killed in the middle of a training",
             [](BackendJourney& t, std::unique_ptr<ServerProcess>& server) {
                 auto client = t.clientOf(*server, "killed");
                 t.signIn(*client);
                 auto modelId = t.train(*client, t.uploadSelfies(*client, picture()), "PACK-F3");
                 t.eventually([&] { return t.packStatus(*client, modelId, "PACK-F3") == 2; });
                 // Ends the process before the next line assigns a new server. That assignment
                 // destroys the old object only after the new one has been constructed on the same
                 // folder.
                 server->killHard();
                 server = t.startServer();
                 // The new server may listen on another port, so a new client is needed. The
                 // unchanged device name keeps it the same user, who can still read the model.
                 client = t.clientOf(*server, "killed");
                 t.eventually([&] { return t.packStatus(*client, modelId, "PACK-F3") == 3; });
                 return t.packStatus(*client, modelId, "PACK-F3");
             }},
    };
    // In the order of the cases above: two failures, then a pack that finishes with 3 in spite of
    // the kill.
    const std::array<std::int64_t, 3> expected{lumo::FaceModelDocuments::failedStatus,
                                               lumo::FaceModelDocuments::failedStatus, 3};
    auto server = startServer();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].run(*this, server), expected[i]);
    }
    // Stops the server before the table is read, so the counts cannot change underneath the check.
    server.reset();
    auto jobs = jobsIn(store);
    EXPECT_EQ(jobs.unfinished, 0) << "nothing waits or runs on";
    EXPECT_LE(jobs.total, 20) << "the job table stays bounded";
}

TEST_F(BackendJourney, AnotherUsersDataAnswersExactlyAsMissingData) {
    auto server = startServer();
    auto owner = clientOf(*server, "owner");
    auto other = clientOf(*server, "other");
    const std::string ownerUid = signIn(*owner), otherUid = signIn(*other);
    const std::string modelId = train(*owner, uploadSelfies(*owner, picture()), "PACK-X");
    ASSERT_TRUE(eventually([&] { return packStatus(*owner, modelId, "PACK-X") == 3; }));
    // This path does not lie in a user's tree, so it is the userId field that names the owner.
    done([&](auto d) { owner->setDocument("userVideoId/vid-" + ownerUid, {{"userId", ownerUid}}, d); });
    const std::string objectPath = ownerUid + "/kept.jpg";
    done([&](auto d) { owner->upload(objectPath, picture(), "image/jpg", d); });
    const std::string ownerUrl =
        wait<Result<std::string>>([&](auto d) { owner->downloadURL(objectPath, d); }).value();

    // What a caller learns: the HTTP status and the error's status; messages name the path asked for.
    auto answer = [&](const RawResponse& r, const std::string& asked) {
        auto json = cloud::json::parse(r.body);
        std::string message = json && json->contains("error") ? (*json)["error"].value("message", "") : "";
        if (auto at = message.find(asked); at != std::string::npos)
            message.replace(at, asked.size(), "{path}");
        return std::to_string(r.status) + " " + message;
    };
    // The raw requests below bypass HttpCloud, so the session token is taken from the file the
    // other client saved. This has to come after its sign-in.
    auto otherToken = [&] {
        std::ifstream in(folder.path() / "other" / "session.json");
        std::stringstream text;
        text << in.rdbuf();
        return cloud::json::parse(text.str())->value("token", "");
    }();
    const std::string base = server->baseURL();
    // Each row pairs a request for something that exists but belongs to the owner with one for
    // something that does not exist. The Asked fields hold the path as a message would name it,
    // without the route in front.
    struct Row {
        const char* name;
        std::string foreign, missing; // request targets
        std::string foreignAsked, missingAsked;
    };
    const std::string ownerModel = "userModels/" + ownerUid + "/models/" + modelId;
    const std::string token = ownerUrl.substr(ownerUrl.find("?token=") + 7);
    // Where paths contain a uid, the missing one lies in the caller's own tree. It is thus an
    // ordinary missing item, and the foreign item has to look just like it.
    const std::array rows{
        Row{"a document in another user's tree", "/v1/documents/" + ownerModel,
            "/v1/documents/userModels/" + otherUid + "/models/none", ownerModel,
            "userModels/" + otherUid + "/models/none"},
        Row{"a userVideoId document of another user", "/v1/documents/userVideoId/vid-" + ownerUid,
            "/v1/documents/userVideoId/vid-none", "userVideoId/vid-" + ownerUid, "userVideoId/vid-none"},
        Row{"another user's stored object", "/v1/storage/" + objectPath,
            "/v1/storage/" + otherUid + "/none.jpg", objectPath, otherUid + "/none.jpg"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answer(rawRequest("GET", base + row.foreign, otherToken), row.foreignAsked),
                  answer(rawRequest("GET", base + row.missing, otherToken), row.missingAsked));
    }
    // A download address with a wrong token, for an object that exists and one that does not.
    std::string wrong(64, '0');
    // No session token goes with these requests. The address's own token is the only credential
    // they carry.
    EXPECT_EQ(answer(rawRequest("GET", base + "/v1/storage/" + objectPath + "?token=" + wrong), objectPath),
              answer(rawRequest("GET", base + "/v1/storage/" + ownerUid + "/none.jpg?token=" + wrong),
                     ownerUid + "/none.jpg"));
    // Callables: another user's pack and model read as missing ones.
    auto error = [&](const Result<Value>& r) { return r.ok() ? std::string("ok") : r.error().code; };
    // Both calls give the caller's own uid and the owner's model id. They differ only in the pack
    // id, one existing and one not.
    EXPECT_EQ(error(call(*other, "getResult",
                         Value::Map{{"userId", otherUid}, {"modelId", modelId}, {"packId", "PACK-X"}})),
              error(call(*other, "getResult",
                         Value::Map{{"userId", otherUid}, {"modelId", modelId}, {"packId", "PACK-NONE"}})));
    EXPECT_EQ(
        error(
            call(*other, "sendTrainPack",
                 Value::Map{
                     {"userId", otherUid}, {"modelId", modelId}, {"packId", "P2"}, {"prompts", prompts()}})),
        error(call(
            *other, "sendTrainPack",
            Value::Map{
                {"userId", otherUid}, {"modelId", "no-model"}, {"packId", "P3"}, {"prompts", prompts()}})));
    // Pack ids are the user's own: another user's id is free to use and reveals nothing.
    auto reused = call(*other, "sendTrain",
                       Value::Map{{"userId", otherUid},
                                  {"packId", "PACK-X"},
                                  {"userType", "man"},
                                  {"images", uploadSelfies(*other, picture())},
                                  {"prompts", prompts()}});
    EXPECT_TRUE(reused.ok()) << reused.error().description();
}

TEST_F(BackendJourney, DeletingMyDataLeavesNothingOfTheUserOnTheServerOrTheDevice) {
    auto server = startServer();
    auto client = clientOf(*server);
    auto bystander = clientOf(*server, "bystander");
    // The eraser is called without a client, so the shared one has to be set before it runs.
    lumo::Backend::setClient(client);
    const std::string uid = signIn(*client), otherUid = signIn(*bystander);
    const std::string modelId = train(*client, uploadSelfies(*client, picture()), "PACK-D");
    ASSERT_TRUE(eventually([&] { return packStatus(*client, modelId, "PACK-D") == 3; }));
    done([&](auto d) { client->setDocument("userVideoId/vid-" + uid, {{"userId", uid}}, d); });
    done([&](auto d) { client->setDocument("fcmTokens/" + uid, {{"fcmToken", "t"}}, d); });
    client->logEvent("onboarding_complete", {});
    client->setUserProperty("country", "DE");
    // Stored in the same collection as the user's own token, to show that erasing goes by user and
    // does not clear whole collections.
    done([&](auto d) { bystander->setDocument("fcmTokens/" + otherUid, {{"fcmToken", "b"}}, d); });
    // A second pack still waiting to be rendered.
    ASSERT_TRUE(
        call(*client, "sendTrainPack",
             Value::Map{{"userId", uid}, {"modelId", modelId}, {"packId", "PACK-D2"}, {"prompts", prompts()}})
            .ok());
    // What the device keeps.
    auto creation = kit::Paths::documentsDirectory() / "some-creation" / "PromptPhoto.jpg";
    std::filesystem::create_directories(creation.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the erasing starts.
    std::ofstream(creation) << "picture";
    kit::UserDefaults::standard().setBool(true, "isOnboardingCompleted");
    const auto serverFolder = folder.path() / "server";
    // Shows that the trace count can find this user at all. Without it, the later count of zero
    // could also mean that the search sees nothing.
    ASSERT_TRUE(eventually([&] { return tracesOf(serverFolder, uid) > 0; }, 1));

    // Two layers: the outer optional says whether the completion has run, the inner one holds its
    // error. A finished run without an error is a filled outer optional with an empty inner one,
    // which is what the ASSERT_FALSE below accepts.
    std::optional<std::optional<Error>> result;
    lumo::UserDataEraser::eraseEverything([&](std::optional<Error> e) { result = e; });
    ASSERT_TRUE(queue->runUntil([&] { return result.has_value(); }, 30));
    ASSERT_FALSE(*result) << (*result)->description();

    // The second pass (after any job that was running) has had its turn once the server is idle.
    EXPECT_TRUE(eventually([&] { return tracesOf(serverFolder, uid) == 0; }, 30))
        << tracesOf(serverFolder, uid) << " traces of the user are left";
    EXPECT_FALSE(client->currentUser()) << "the account is gone";
    EXPECT_FALSE(std::filesystem::exists(creation));
    // Stricter than the check before it: the folder around the picture must be gone too. is_empty
    // throws for a path that does not exist, so the documents directory itself has to be there.
    EXPECT_TRUE(std::filesystem::is_empty(kit::Paths::documentsDirectory()));
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("isOnboardingCompleted"));
    EXPECT_EQ(document(*bystander, "fcmTokens/" + otherUid).string("fcmToken"), "b")
        << "nobody else's data goes";
}

TEST_F(BackendJourney, AFirstRunGetsTheServersOnboardingFlagAndShowsTheThirdPage) {
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before the server starts and reads it.
    std::ofstream(folder.path() / "config.json") << R"({"onboarding_help_grow": true})";
    auto server = startServer({"--config", (folder.path() / "config.json").string()});
    // Starts from the opposite value, so the true expected further down has to come from the
    // server and cannot be left over from an earlier test.
    lumo::RemoteConfig::setOnboardingHelpGrow(false);
    auto window = std::make_shared<kit::Window>();
    kit::Window::setKey(window);
    lumo::AppDelegate::start(clientOf(*server), window);
    std::shared_ptr<lumo::OnboardingViewController> onboarding;
    ASSERT_TRUE(eventually(
        [&] {
            // The root controller may not be set yet, or may be of another kind. The casts then
            // give null and the polling goes on until the onboarding page is on top.
            auto stack = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
            onboarding =
                stack ? std::dynamic_pointer_cast<lumo::OnboardingViewController>(stack->topViewController())
                      : nullptr;
            return onboarding != nullptr;
        },
        30));
    EXPECT_TRUE(lumo::RemoteConfig::onboardingHelpGrow());
    // An ASSERT, because the taps below make sense only when there is a third page to reach.
    ASSERT_EQ(onboarding->collectionView()->numberOfItems(0), 3) << "the rate page joins the two others";
    onboarding->continueButton()->tap();
    // Lets the queue run between the taps, so the first page change is handled before the second
    // tap arrives.
    queue->runUntil([] { return false; }, 0.1);
    onboarding->continueButton()->tap();
    queue->runUntil([] { return false; }, 0.1);
    // The index counts from zero, so two taps lead from 0 through 1 to 2.
    EXPECT_EQ(onboarding->viewModel->currentIndex(), 2) << "the third page shows";
    // The key window is process-wide state, so the page is detached and the key window cleared
    // before the test ends.
    window->setRootViewController(nullptr);
    kit::Window::setKey(nullptr);
}

} // namespace
