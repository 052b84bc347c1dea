// The generation callables with a diffusion engine attached: the fake engine stands in for it.
#include "FakeEngine.h"
#include "GenerationServerSupport.h"
#include "HttpTestClient.h"
#include "Kit/Foundation/Log.h"
#include "Server/generation/Base64.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/SdApiRenderer.h"
#include "Server/generation/SketchRenderer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace server;
using namespace server::testing::serverSupport;
using nlohmann::json;
using server::testing::FakeEngine;
using server::testing::HttpTestClient;

namespace {

// Answers as the engine would, with a test pattern whose size follows the request. An enlargement
// has no size of its own in the request, so the source is decoded and multiplied by the factor:
// 768 by 1024 at 2 gives 1536 by 2048. It is returned under "image", while other requests get a
// list under "images".
std::string pictureReply(const FakeEngine::Request& r) {
    int w = r.body.value("width", 64), h = r.body.value("height", 64);
    if (r.path == "/sdapi/v1/extra-single-image") {
        auto source = ImageCodec::decode(*Base64::decode(r.body["image"].get<std::string>(), 1u << 26));
        int scale = r.body.value("upscaling_resize", 1);
        w = source.width * scale;
        h = source.height * scale;
        return json{
            {"image", Base64::encode(server::testing::encoded(server::testing::testPattern(w, h), ".png"))}}
            .dump();
    }
    return json{
        {"images", {Base64::encode(server::testing::encoded(server::testing::testPattern(w, h), ".png"))}}}
        .dump();
}

// Wires a real server to a fake engine and a signed-in client. Each test calls start itself,
// because the engine's answers differ from test to test; nothing exists before that call.
class EngineServer : public ::testing::Test {
  protected:
    void start(FakeEngine::Handler handler) {
        // The engine comes first because the renderer options need its address.
        engine = std::make_unique<FakeEngine>(std::move(handler));
        SdApiRenderer::Options options;
        options.url = engine->url();
        options.pictureSeconds = options.portraitSeconds = options.upscaleSeconds = 20;
        auto generation = fastOptions();
        generation.renderer = std::make_shared<SdApiRenderer>(options, std::make_shared<SketchRenderer>());
        data = freshFolder("engine");
        ServerOptions serverOptions;
        serverOptions.dataFolder = data;
        server = std::make_unique<Server>(serverOptions);
        // The callables are installed before the server starts, so they are in place by the time
        // the client connects.
        generation::install(*server, std::move(generation));
        server->start();
        client = std::make_unique<HttpTestClient>(server->baseURL());
        client->signIn();
    }
    void TearDown() override {
        // The server uses both the engine and the data folder, so it goes before either of them.
        // The check covers a test that ended before the server was made.
        if (server) server->stop();
        server.reset();
        engine.reset();
        std::filesystem::remove_all(data);
    }

    std::unique_ptr<FakeEngine> engine;
    std::filesystem::path data;
    std::unique_ptr<Server> server;
    std::unique_ptr<HttpTestClient> client;
};

} // namespace

TEST_F(EngineServer, PicturesAndEnlargementsComeFromTheEngine) {
    start([](const FakeEngine::Request& r) { return FakeEngine::Answer{200, pictureReply(r)}; });
    auto [status, reply] = client->call(
        "imageGenerator",
        {{"prompt", "Cute samurai cat, in a anime style"}, {"width", 768}, {"height", 1024}, {"modelId", 1}});
    ASSERT_EQ(status, 200) << reply.dump();
    // The reply carries an address rather than the picture, so the stored file is fetched the way
    // the app would get it.
    auto stored = client->request("GET", reply["result"].value("resultImage", ""));
    Bitmap picture = ImageCodec::decode(stored.body);
    EXPECT_EQ(picture.width, 768);
    EXPECT_EQ(picture.height, 1024);
    cv::Mat diff;
    cv::absdiff(server::testing::matOf(picture), server::testing::testPattern(768, 1024), diff);
    // The stored file is a JPEG, which loses detail, so the pixels cannot match the engine's PNG
    // exactly. A mean difference below 12 in the first channel is close enough to tell the pattern
    // from another picture.
    EXPECT_LT(cv::mean(diff)[0], 12.0) << "not the engine's picture";
    EXPECT_EQ(ImageCodec::jpegComment(stored.body), "Lumo: made by a diffusion engine (sdapi)");
    // Stops the test unless there was exactly one request, which also makes reading element 0
    // below valid.
    ASSERT_EQ(engine->requestsTo("/sdapi/v1/txt2img").size(), 1u);
    EXPECT_EQ(engine->requestsTo("/sdapi/v1/txt2img")[0].body["prompt"],
              "Cute samurai cat, in a anime style");

    auto [upStatus, upReply] = client->call(
        "upscale", {{"imageUrl", reply["result"]["resultImage"]}, {"faceEnhance", false}, {"scale", 2}});
    ASSERT_EQ(upStatus, 200) << upReply.dump();
    // The header is enough to learn the size. The fake falls back to a factor of 1 when none
    // arrives, so a doubled size shows that the scale took effect.
    auto enlarged = ImageCodec::readHeader(
        client->request("GET", upReply["result"]["body"].value("resultImage", "")).body);
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->width, 1536);
    EXPECT_EQ(enlarged->height, 2048);
    EXPECT_EQ(engine->requestsTo("/sdapi/v1/extra-single-image").size(), 1u);
}

TEST_F(EngineServer, ADownEngineIsAnErrorTheAppCanShowNotASilentOfflinePicture) {
    start([](const FakeEngine::Request& r) { return FakeEngine::Answer{200, pictureReply(r)}; });
    // The engine is stopped only after the server has its address, so the renderer is set up
    // normally and then finds nobody answering.
    engine->stop();
    auto [status, reply] = client->call(
        "imageGenerator", {{"prompt", "Cute samurai cat"}, {"width", 512}, {"height", 512}, {"modelId", 1}});
    EXPECT_EQ(status, 503) << reply.dump();
    EXPECT_EQ(reply["error"].value("status", ""), "UNAVAILABLE");
    EXPECT_NE(reply["error"].value("message", "").find("is not reachable"), std::string::npos)
        << reply.dump();
}

TEST_F(EngineServer, AnEngineDyingMidPackNeverLetsThePackLookFinished) {
    // Atomic because the engine's handler writes it while the test body reads it, possibly from
    // different threads.
    std::atomic<int> portraits{0};
    start([&](const FakeEngine::Request& r) {
        // Only portrait requests are counted, since the path is tested first. The first raises the
        // count to 1 and gets a picture; the second and later ones get an empty answer with the
        // failure flag set.
        if (r.path == "/sdapi/v1/img2img" && ++portraits > 1) return FakeEngine::Answer{200, "", 0, true};
        return FakeEngine::Answer{200, pictureReply(r)};
    });
    // Capturing starts before the work is requested, so the failure message cannot be missed.
    kit::LogCapture log;
    json images = json::array();
    for (int i = 0; i < 8; ++i)
        images.push_back(
            client->upload(client->uid + "/" + std::to_string(i) + ".jpg", selfieBytes(i), "image/jpg"));
    // One prompt asks for three portraits, so the pack needs more than the single one the engine
    // delivers and must break off partway.
    auto [status, reply] = client->call(
        "sendTrain",
        {{"userId", client->uid},
         {"packId", "PACK-E"},
         {"userType", "woman"},
         {"images", images},
         {"prompts", json::array({{{"id", "t1"},
                                   {"prompt", "portrait as an astronaut, in a digital art style"},
                                   {"negativePrompt", "blurry"},
                                   {"seed", 42},
                                   {"imagesPerPrompt", 3}}})}});
    ASSERT_EQ(status, 200) << reply.dump();
    std::string modelId = reply["result"]["body"]["modelId"];
    std::string packDoc = "userModels/" + client->uid + "/models/" + modelId + "/packs/PACK-E";
    // The document path contains the model id, so the pack can be written only after the training
    // call has returned one.
    ASSERT_EQ(
        client->putDocument(packDoc, {{"modelId", modelId}, {"userId", client->uid}, {"status", 1}}, true),
        200);
    // The pack job runs apart from the calls, so its failure is waited for rather than read from a
    // reply.
    ASSERT_TRUE(eventually([&] { return log.contains("(generation.pack)"); })) << "the pack job never failed";
    // At least two, not exactly two: the first portrait succeeded and a later one failed, and
    // further requests are allowed.
    EXPECT_GE(portraits.load(), 2);
    // The pack is marked failed (-1) so the app can say so instead of waiting on it.
    EXPECT_TRUE(eventually([&] { return client->document(packDoc)["fields"].value("status", 0LL) == -1; }))
        << client->document(packDoc).dump();
    // One portrait was made, yet the failed pack must be refused as a whole instead of handing out
    // a partial result.
    auto [resultStatus, result] =
        client->call("getResult", {{"userId", client->uid}, {"modelId", modelId}, {"packId", "PACK-E"}});
    EXPECT_EQ(resultStatus, 400) << result.dump();
}
