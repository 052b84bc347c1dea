// The generation callables on a real lumo-server on loopback, spoken to over HTTP as the app does.
#include "GenerationServerSupport.h"
#include "HttpTestClient.h"
#include "Server/Documents.h"
#include "Server/Server.h"
#include "Server/generation/Generation.h"
#include "Server/generation/ImageCodec.h"
#include "TestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace server;
using nlohmann::json;
using server::testing::HttpTestClient;
using namespace server::testing::serverSupport;

namespace {

// One entry of a "prompts" list. The images count decides how many pictures the tests later expect
// from getResult.
json prompt(const std::string& id, int images, long long seed = 42) {
    return {{"id", id},
            {"prompt", "portrait as an astronaut, in a digital art style"},
            {"negativePrompt", "blurry"},
            {"seed", seed},
            {"imagesPerPrompt", images}};
}

// Gives each test its own data folder, a running server on it and a client signed in as a new
// anonymous user. The tests play the app's part: they call a function, write the app's own
// document, then poll until the background job has set its status to 3.
class GenerationServer : public ::testing::Test {
  protected:
    void SetUp() override {
        data = freshFolder("server");
        running = std::make_unique<RunningServer>(data);
        client = std::make_unique<HttpTestClient>(running->server.baseURL());
        client->signIn();
        // An empty token would send the later requests without an Authorization header, so the
        // test ends here.
        ASSERT_FALSE(client->token.empty());
    }
    void TearDown() override {
        // The server has to stop before its data folder is deleted from under it.
        running.reset();
        std::filesystem::remove_all(data);
    }

    // Stores count different pictures as 0.jpg, 1.jpg and so on in the user's own folder and
    // returns their download addresses in that order.
    json uploadSelfies(int count) {
        json urls = json::array();
        for (int i = 0; i < count; ++i)
            urls.push_back(
                client->upload(client->uid + "/" + std::to_string(i) + ".jpg", selfieBytes(i), "image/jpg"));
        return urls;
    }

    // A complete sendTrain request for the signed-in user. The refusal test starts from this and
    // changes one key at a time.
    json trainPayload(const json& images, const std::string& packId, json prompts) {
        return {{"userId", client->uid},
                {"packId", packId},
                {"userType", "woman"},
                {"images", images},
                {"prompts", std::move(prompts)}};
    }

    // The app's own writes after an accepted request.
    void writePack(const std::string& modelId, const std::string& packId, int total) {
        // Status 1 is the app's starting value, and the tests wait for the server to turn it into
        // 3. A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(client->putDocument("userModels/" + client->uid + "/models/" + modelId + "/packs/" + packId,
                                      {{"modelId", modelId},
                                       {"userId", client->uid},
                                       {"status", 1},
                                       {"packDate", "2026-12-14 10:00:00 +0000"},
                                       {"totalImageCount", total},
                                       {"promptIds", json::array({"t1"})}},
                                      true),
                  200);
    }

    // Returns -1 when the document cannot be read and 0 when it has no status. The null check
    // comes first because value() throws on a JSON null.
    long long packStatus(const std::string& modelId, const std::string& packId) {
        auto doc = client->document("userModels/" + client->uid + "/models/" + modelId + "/packs/" + packId);
        return doc.is_null() ? -1 : doc["fields"].value("status", 0LL);
    }

    std::filesystem::path data;
    std::unique_ptr<RunningServer> running;
    std::unique_ptr<HttpTestClient> client;
};

// Follows a user's whole path: train a model with a first pack, receive the message, download the
// pictures, then order a second pack from the same model without sending selfies again.
TEST_F(GenerationServer, TrainingThenASecondPackGiveDownloadableJpegsAndAPush) {
    // The message checked further down must carry this same token back.
    ASSERT_EQ(client->putDocument("fcmTokens/" + client->uid, {{"fcmToken", "device-token-1"}}, false), 200);
    // listen() blocks, so it runs on its own thread, started before the training so that it is
    // reading while the job works. If an assertion fails in between, the future's destructor still
    // waits for the listener, at most 120 seconds, before TearDown resets the client it uses.
    auto push = std::async(std::launch::async, [&] {
        return client->listen(
            "document=fcmTokens/" + client->uid,
            [](const json& event) {
                // Events that show the document without lastMessage return false, and the stream
                // is read further.
                for (const auto& d : event["documents"])
                    if (d["fields"].contains("lastMessage")) return true;
                return false;
            },
            std::chrono::seconds(120));
    });

    json images = uploadSelfies(10);
    // One prompt with two images per prompt, which is why exactly two results are expected below.
    auto [status, reply] =
        client->call("sendTrain", trainPayload(images, "PACK-1", json::array({prompt("t1", 2)})));
    ASSERT_EQ(status, 200) << reply.dump();
    std::string modelId = reply["result"]["body"].value("modelId", "");
    EXPECT_EQ(reply["result"]["body"].value("userId", ""), client->uid);
    ASSERT_FALSE(modelId.empty());
    writePack(modelId, "PACK-1", 2);
    // The job runs in the background after the call has been answered, so the status has to be
    // polled. It reaches 3 only because writePack has created the document.
    ASSERT_TRUE(eventually([&] { return packStatus(modelId, "PACK-1") == 3; }));

    auto [resultStatus, result] =
        client->call("getResult", {{"userId", client->uid}, {"modelId", modelId}, {"packId", "PACK-1"}});
    ASSERT_EQ(resultStatus, 200) << result.dump();
    auto results = result["result"]["body"]["results"];
    ASSERT_EQ(results.size(), 2u);
    for (const auto& url : results) {
        // The addresses are fetched through the same client, so each request carries the user's
        // token.
        auto picture = client->request("GET", url.get<std::string>());
        ASSERT_EQ(picture.status, 200);
        // Only the picture's header is read, which is enough to check format and size without
        // decoding the pixels.
        auto header = ImageCodec::readHeader(picture.body);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, ImageFormat::jpeg);
        EXPECT_EQ(header->width, 768);
        EXPECT_EQ(header->height, 1024);
    }
    // The same order every time.
    EXPECT_EQ(client->call("getResult", {{"userId", client->uid}, {"modelId", modelId}, {"packId", "PACK-1"}})
                  .second["result"]["body"]["results"],
              results);
    // get() waits until the listener has matched or timed out. The token document is read only
    // after that, when the message has been seen in it.
    EXPECT_TRUE(push.get()) << "no message reached the stream";
    auto token = client->document("fcmTokens/" + client->uid);
    EXPECT_EQ(token["fields"]["lastMessage"].value("token", ""), "device-token-1");
    EXPECT_EQ(token["fields"]["lastMessage"]["data"].value("packId", ""), "PACK-1");

    // The model id comes from the first training, and the new pack brings only its prompts.
    auto [packStatusCode, packReply] =
        client->call("sendTrainPack", {{"userId", client->uid},
                                       {"modelId", modelId},
                                       {"packId", "PACK-2"},
                                       {"prompts", json::array({prompt("t2", 1, 7)})}});
    ASSERT_EQ(packStatusCode, 200) << packReply.dump();
    EXPECT_EQ(packReply["result"]["body"].value("packId", ""), "PACK-2");
    writePack(modelId, "PACK-2", 1);
    ASSERT_TRUE(eventually([&] { return packStatus(modelId, "PACK-2") == 3; }));
    auto second =
        client->call("getResult", {{"userId", client->uid}, {"modelId", modelId}, {"packId", "PACK-2"}});
    // One prompt with one image gives one address, so the first pack's two pictures are not mixed
    // in.
    EXPECT_EQ(second.second["result"]["body"]["results"].size(), 1u);
}

// Checks the order in which server and app write: a finished pack leaves the app's document alone
// until the app has created it, and only then receives status 3.
TEST_F(GenerationServer, PackStatusWaitsForTheAppsOwnDocument) {
    json images = uploadSelfies(8);
    auto [status, reply] =
        client->call("sendTrain", trainPayload(images, "PACK-W", json::array({prompt("t1", 1)})));
    ASSERT_EQ(status, 200) << reply.dump();
    std::string modelId = reply["result"]["body"]["modelId"];
    json ids = {{"userId", client->uid}, {"modelId", modelId}, {"packId", "PACK-W"}};
    // getResult shows that the pack is finished without needing the pack document, which must not
    // exist yet at this point.
    ASSERT_TRUE(eventually([&] { return client->call("getResult", ids).first == 200; }));
    // Finished on the server, yet nothing was written where the app's merge could undo it.
    EXPECT_EQ(packStatus(modelId, "PACK-W"), -1);
    // The document arrives after the job has ended, so the server has to notice it late and still
    // set the status.
    writePack(modelId, "PACK-W", 1);
    EXPECT_TRUE(eventually([&] { return packStatus(modelId, "PACK-W") == 3; }));
}

// Requests each of three sizes and compares the stored JPEG's header with it, then enlarges the
// square picture by each factor.
TEST_F(GenerationServer, ImageGeneratorMakesEachSizeAndUpscaleEnlargesIt) {
    const std::pair<int, int> sizes[] = {{512, 512}, {768, 1024}, {1024, 768}};
    std::string squareUrl;
    for (auto [w, h] : sizes) {
        auto [status, reply] = client->call(
            "imageGenerator",
            {{"prompt", "Cute samurai cat, in a anime style"}, {"width", w}, {"height", h}, {"modelId", 1}});
        ASSERT_EQ(status, 200) << reply.dump();
        std::string url = reply["result"].value("resultImage", "");
        auto picture = client->request("GET", url);
        auto header = ImageCodec::readHeader(picture.body);
        ASSERT_TRUE(header) << url;
        EXPECT_EQ(header->format, ImageFormat::jpeg);
        EXPECT_EQ(header->width, w);
        EXPECT_EQ(header->height, h);
        // The 512 x 512 picture is kept as the source for the upscale calls.
        if (w == 512) squareUrl = url;
    }
    for (int scale : {2, 4, 8}) {
        auto [status, reply] =
            client->call("upscale", {{"imageUrl", squareUrl}, {"faceEnhance", false}, {"scale", scale}});
        ASSERT_EQ(status, 200) << reply.dump();
        auto picture = client->request("GET", reply["result"]["body"].value("resultImage", ""));
        auto header = ImageCodec::readHeader(picture.body);
        ASSERT_TRUE(header);
        // From the 512 square the factors 2, 4 and 8 must give sides of 1024, 2048 and 4096.
        EXPECT_EQ(header->width, 512 * scale);
        EXPECT_EQ(header->height, 512 * scale);
    }
}

// The network is opt-in; one small picture keeps it quick under the sanitizers.
TEST(GenerationServerUpscaler, TheNetworkEnlargesWhenTheServerIsSetToIt) {
    // Finds out which method the server used by comparing its answer with both methods run locally
    // on the same source.
    auto data = freshFolder("upscaler");
    auto options = fastOptions();
    options.upscaler = Upscaler::Method::network;
    {
        // The inner block stops the server before the folder is removed at the end.
        RunningServer running(data, options);
        HttpTestClient client(running.server.baseURL());
        client.signIn();
        Bitmap source = server::testing::bitmapOf(server::testing::testPattern(40, 24));
        // PNG is lossless, so the server enlarges exactly the pixels that the local comparison
        // below starts from.
        std::string png = ImageCodec::encodePng(source);
        std::string url = client.upload(client.uid + "/small.png", png, "image/png");
        auto [status, reply] =
            client.call("upscale", {{"imageUrl", url}, {"faceEnhance", false}, {"scale", 4}});
        ASSERT_EQ(status, 200) << reply.dump();
        Bitmap result =
            ImageCodec::decode(client.request("GET", reply["result"]["body"].value("resultImage", "")).body);
        // 40 x 24 enlarged four times is 160 x 96. The sizes must agree before the pixels are
        // compared.
        ASSERT_EQ(result.width, 160);
        ASSERT_EQ(result.height, 96);
        Upscaler::Options byNetwork;
        byNetwork.method = Upscaler::Method::network;
        Bitmap network = Upscaler::upscale(source, 4, byNetwork), lanczos = Upscaler::resample(source, 4);
        // If the two methods gave nearly the same picture, the next check would prove nothing, so
        // they must first differ by more than 2.0 on average.
        ASSERT_GT(server::testing::meanDifference(network, lanczos), 2.0);
        // The answer need not match the network's picture exactly, only lie less than half as far
        // from it as from the other. At a distance of 6 from lanczos, the distance to network must
        // be below 3.
        EXPECT_LT(server::testing::meanDifference(result, network),
                  server::testing::meanDifference(result, lanczos) / 2);
    }
    std::filesystem::remove_all(data);
}

// Runs a video from the call to a decoded frame. As with packs, the app writes its document after
// the call, and the server then adds status 3 and the address.
TEST_F(GenerationServer, VideoGeneratorStoresAPlayableMp4AndFinishesTheAppsDocument) {
    auto [status, reply] =
        client->call("videoGenerator", {{"animationPrompts", "0: a beautiful apple | 10: a beautiful banana"},
                                        {"webhookUrl", "https://example.invalid/sendNotificationVideo"}});
    ASSERT_EQ(status, 200) << reply.dump();
    std::string videoId = reply["result"].value("videoId", "");
    EXPECT_TRUE(reply["result"]["result"].is_string());
    // The app's document is stored under the videoId that the call returned, which is how the
    // server's job and the document meet.
    std::string doc = "videoModels/" + client->uid + "/models/" + videoId;
    ASSERT_EQ(client->putDocument(doc,
                                  {{"status", 1},
                                   {"videoId", videoId},
                                   {"prompt", "apple"},
                                   {"isDeleted", 0},
                                   {"modelDate", "2026-12-14 10:00:00 +0000"}},
                                  true),
              200);
    ASSERT_TRUE(eventually([&] { return client->document(doc)["fields"].value("status", 0LL) == 3; }));
    std::string url = client->document(doc)["fields"].value("videoUrl", "");
    auto video = client->request("GET", url);
    ASSERT_EQ(video.status, 200);
    // An MP4 file begins with a four-byte box size followed by the box type, so "ftyp" stands at
    // offset 4.
    EXPECT_EQ(video.body.substr(4, 4), "ftyp");
    // The file can also be reached in the user's storage folder under its videoId, not only
    // through videoUrl.
    EXPECT_EQ(client->request("GET", "/v1/storage/" + client->uid + "/" + videoId).status, 200);
    auto file = data / "check.mp4";
    // VideoCapture opens a path, so the video goes to disk first. The temporary stream is closed
    // at the end of this statement, which flushes the file before it is opened.
    std::ofstream(file, std::ios::binary) << video.body;
    cv::VideoCapture capture(file.string(), cv::CAP_FFMPEG);
    ASSERT_TRUE(capture.isOpened());
    // 128 is the videoSide set in fastOptions.
    EXPECT_EQ(int(capture.get(cv::CAP_PROP_FRAME_WIDTH)), 128);
    cv::Mat frame;
    // Reading one frame shows that the picture data decodes and not just the container's header.
    EXPECT_TRUE(capture.read(frame));
}

// Sends a table of faulty requests and checks the status of each: 403 for something that belongs
// to another user, 404 for an unknown model or pack, 400 for a malformed or unacceptable value.
// The request they were derived from must still succeed afterwards.
TEST_F(GenerationServer, BadPayloadsAreRefusedWithClearErrors) {
    json images = uploadSelfies(8);
    auto other = HttpTestClient(running->server.baseURL());
    // A second anonymous user owns the picture used for the 403 cases.
    other.signIn();
    std::string foreign = other.upload(other.uid + "/x.jpg", selfieBytes(1), "image/jpg");
    // Seven is one fewer than the eight selfies of the accepted request.
    json tooFew = json::array();
    for (int i = 0; i < 7; ++i)
        tooFew.push_back(images[i]);
    json withForeign = images;
    withForeign[0] = foreign;
    json outside = images;
    outside[0] = "https://example.com/selfie.jpg";
    // The name and content type claim a JPEG, so only a look at the bytes can reveal that this is
    // text.
    std::string text = client->upload(client->uid + "/notes.jpg", "just some text", "image/jpg");
    json withText = images;
    withText[0] = text;
    auto good = trainPayload(images, "P-OK", json::array({prompt("t1", 1)}));
    // Each variant is a copy with a single key changed, so a refusal can only come from that key.
    auto with = [&](const char* key, json value) {
        json copy = good;
        copy[key] = std::move(value);
        return copy;
    };
    auto without = [&](const char* key) {
        json copy = good;
        copy.erase(key);
        return copy;
    };
    json badPrompt = prompt("t1", 1);
    // The digits are right but the type is text, so this must be refused and not converted.
    badPrompt["seed"] = "42";

    struct Case {
        const char* name;
        const char* function;
        json data;
        long status;
    };
    // A null data value is sent as {"data": null}, so the first case still reaches the function as
    // valid JSON.
    const std::vector<Case> cases = {
        {"no data", "sendTrain", nullptr, 400},
        {"another user's id", "sendTrain", with("userId", "someone-else"), 403},
        {"missing packId", "sendTrain", without("packId"), 400},
        {"bad userType", "sendTrain", with("userType", "robot"), 400},
        {"images not a list", "sendTrain", with("images", "x"), 400},
        {"seven selfies", "sendTrain", with("images", tooFew), 400},
        {"another user's selfie", "sendTrain", with("images", withForeign), 403},
        {"an outside address", "sendTrain", with("images", outside), 400},
        {"a selfie that is no picture", "sendTrain", with("images", withText), 400},
        {"seed as text", "sendTrain", with("prompts", json::array({badPrompt})), 400},
        {"packId with a slash", "sendTrain", with("packId", "a/b"), 400},
        {"unknown model",
         "sendTrainPack",
         {{"userId", client->uid}, {"modelId", "nope"}, {"packId", "P2"}, {"prompts", json::array()}},
         404},
        {"unknown pack", "getResult", {{"userId", client->uid}, {"modelId", "m"}, {"packId", "p"}}, 404},
        {"null ids", "getResult", {{"userId", client->uid}, {"modelId", nullptr}, {"packId", nullptr}}, 400},
        {"empty prompt",
         "imageGenerator",
         {{"prompt", "  "}, {"width", 512}, {"height", 512}, {"modelId", 1}},
         400},
        {"odd size",
         "imageGenerator",
         {{"prompt", "a cat"}, {"width", 640}, {"height", 480}, {"modelId", 1}},
         400},
        {"model 6",
         "imageGenerator",
         {{"prompt", "a cat"}, {"width", 512}, {"height", 512}, {"modelId", 6}},
         400},
        {"long prompt",
         "imageGenerator",
         {{"prompt", std::string(5000, 'a')}, {"width", 512}, {"height", 512}, {"modelId", 1}},
         400},
        {"outside address",
         "upscale",
         {{"imageUrl", "http://169.254.169.254/x.jpg"}, {"faceEnhance", false}, {"scale", 2}},
         400},
        {"scale 3", "upscale", {{"imageUrl", images[0]}, {"faceEnhance", false}, {"scale", 3}}, 400},
        {"faceEnhance missing", "upscale", {{"imageUrl", images[0]}, {"scale", 2}}, 400},
        {"another user's picture",
         "upscale",
         {{"imageUrl", foreign}, {"faceEnhance", false}, {"scale", 2}},
         403},
        {"text to upscale", "upscale", {{"imageUrl", text}, {"faceEnhance", false}, {"scale", 2}}, 400},
        {"empty video prompt", "videoGenerator", {{"animationPrompts", ""}, {"webhookUrl", ""}}, 400},
        {"frames backwards",
         "videoGenerator",
         {{"animationPrompts", "50: a | 10: b"}, {"webhookUrl", ""}},
         400},
        {"no webhook key", "videoGenerator", {{"animationPrompts", "a cat"}}, 400},
    };
    for (const auto& c : cases) {
        auto [status, reply] = client->call(c.function, c.data);
        // EXPECT lets the loop go on after a mismatch, and the case name tells which row failed.
        EXPECT_EQ(status, c.status) << c.name << ": " << reply.dump();
        EXPECT_TRUE(reply.contains("error")) << c.name;
    }
    // Nothing was started: the pack ids of the refused requests are still free.
    auto [status, reply] = client->call("sendTrain", good);
    EXPECT_EQ(status, 200) << reply.dump();
    // The same request gave 200 just before, so only the pack id, now taken, can make the
    // difference.
    EXPECT_EQ(client->call("sendTrain", good).first, 400) << "a pack id used twice";
}

// Checks that a new server fills the catalogue by itself and that its entries have the field types
// a later prompt needs.
TEST_F(GenerationServer, SeedsTheModelImageCatalogueForBothGenders) {
    // Waits until the filtered query returns at least four male entries before the whole
    // collection is read.
    ASSERT_TRUE(eventually([&] {
        auto reply = client->request("POST", "/v1/query",
                                     json{{"collection", "realisticAiCategories"},
                                          {"where", {{"field", "gender"}, {"equals", "male"}}}}
                                         .dump());
        return reply.json()["documents"].size() >= 4;
    }));
    auto reply = client->request("POST", "/v1/query", json{{"collection", "realisticAiCategories"}}.dump());
    auto docs = reply.json()["documents"];
    // Sets drop repeated values, so their sizes count distinct genders and categories, not
    // entries.
    std::set<std::string> genders, categories;
    for (const auto& d : docs) {
        const auto& f = d["fields"];
        genders.insert(f.value("gender", ""));
        categories.insert(f.value("category", ""));
        EXPECT_TRUE(f["seed"].is_number_integer());
        EXPECT_TRUE(f["imagesPerPrompt"].is_number_integer());
        EXPECT_FALSE(f.value("prompt", "").empty());
        EXPECT_TRUE(f["negativePrompt"].is_string());
    }
    // An entry without a gender would add an empty string here and fail the comparison.
    EXPECT_EQ(genders, (std::set<std::string>{"female", "male"}));
    EXPECT_GE(categories.size(), 3u);
    auto sample = client->request("GET", docs[0]["fields"].value("imageUrl", ""));
    EXPECT_EQ(sample.status, 200);
    // The type is judged from the downloaded bytes, not from the address or a header.
    EXPECT_EQ(ImageCodec::sniff(sample.body), ImageFormat::jpeg);
}

// Starts two servers one after the other on the same folder. The first must show the full
// catalogue at once, and the second must keep it as it was left.
TEST(GenerationServerRestart, TheCatalogueIsWholeAtTheFirstQueryAndWrittenOnce) {
    auto data = freshFolder("catalogue");
    // One known entry serves as the marker that is changed under the first server and read again
    // under the second.
    const std::string sample = "realisticAiCategories/female-business-1";
    auto catalogue = [](HttpTestClient& client) {
        return client.request("POST", "/v1/query", json{{"collection", "realisticAiCategories"}}.dump())
            .json()["documents"];
    };
    {
        // start() returns when lumo-server announces it is listening: no waiting from here on.
        RunningServer first(data);
        HttpTestClient client(first.server.baseURL());
        client.signIn();
        EXPECT_EQ(catalogue(client).size(), 16u);
        // Changed after the seed: a second seed would undo it.
        first.server.documents().merge(*cloud::Path::parse(sample), {{"prompt", cloud::Value("changed")}});
    }
    // The first server was stopped at the end of the block above, so the two never share the
    // folder while running.
    RunningServer second(data);
    HttpTestClient client(second.server.baseURL());
    client.signIn();
    auto entries = catalogue(client);
    ASSERT_EQ(entries.size(), 16u);
    auto entry = client.document(sample);
    // Sixteen entries rule out duplicates, and the changed prompt rules out that the seed was
    // written over them.
    EXPECT_EQ(entry["fields"].value("prompt", ""), "changed");
    EXPECT_EQ(client.request("GET", entry["fields"].value("imageUrl", "")).status, 200);
    std::filesystem::remove_all(data);
}

// Accepts a training job, stops the server while it is pending, and expects a new server on the
// same folder to finish it.
TEST(GenerationServerRestart, AJobPendingAtShutdownFinishesAfterARestart) {
    auto data = freshFolder("restart");
    std::string uid, token, modelId;
    {
        // Two seconds of training, against 0.2 by default, keep the job unfinished while the few
        // calls below are made and the server stops.
        RunningServer first(data, fastOptions(/*trainingSeconds=*/2.0));
        HttpTestClient client(first.server.baseURL());
        client.signIn();
        // The client ends with this block, so the user's id and token are copied out for the
        // second one.
        uid = client.uid;
        token = client.token;
        json images = json::array();
        for (int i = 0; i < 8; ++i)
            images.push_back(
                client.upload(uid + "/" + std::to_string(i) + ".jpg", selfieBytes(i), "image/jpg"));
        auto [status, reply] = client.call("sendTrain", {{"userId", uid},
                                                         {"packId", "PACK-R"},
                                                         {"userType", "man"},
                                                         {"images", images},
                                                         {"prompts", json::array({prompt("t1", 1)})}});
        ASSERT_EQ(status, 200) << reply.dump();
        modelId = reply["result"]["body"]["modelId"];
        // The app's document has to exist before the stop, because the second server is expected
        // to set its status with no further write from the app.
        client.putDocument("userModels/" + uid + "/models/" + modelId + "/packs/PACK-R", {{"status", 1}},
                           true);
    } // stopped before the pack was rendered
    RunningServer second(data, fastOptions());
    HttpTestClient client(second.server.baseURL());
    // The old id and token are used again instead of signing in, which would create another user
    // who does not own the pack.
    client.uid = uid;
    client.token = token;
    EXPECT_TRUE(eventually([&] {
        auto doc = client.document("userModels/" + uid + "/models/" + modelId + "/packs/PACK-R");
        // The null check keeps value() from throwing while the document cannot be read.
        return !doc.is_null() && doc["fields"].value("status", 0LL) == 3;
    }));
    auto result = client.call("getResult", {{"userId", uid}, {"modelId", modelId}, {"packId", "PACK-R"}});
    EXPECT_EQ(result.second["result"]["body"]["results"].size(), 1u);
    std::filesystem::remove_all(data);
}

} // namespace
