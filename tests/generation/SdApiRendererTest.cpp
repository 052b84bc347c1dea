// The engine adapter against a fake /sdapi/v1 engine: what it sends, and how it takes what comes back.
#include "Server/generation/SdApiRenderer.h"
#include "FakeEngine.h"
#include "Kit/Foundation/Log.h"
#include "Server/generation/Base64.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace server;
using nlohmann::json;
using server::testing::FakeEngine;

namespace {

// A renderer that says who it is in its pixels: the offline side of the adapter.
class StubRenderer : public Renderer {
  public:
    explicit StubRenderer(std::uint8_t value) : value_(value) {}
    Bitmap renderImage(const ImageRequest& r) override { return filled(r.width, r.height); }
    Bitmap renderPortrait(const PortraitRequest& r) override { return filled(r.width, r.height); }
    VideoResult renderVideo(const VideoRequest&) override {
        ++videos;
        return {1, 1, "mp4v", filled(16, 16)};
    }
    std::string name() const override { return "stub"; }
    int videos = 0;

  private:
    Bitmap filled(int w, int h) const {
        Bitmap b(w, h);
        std::fill(b.pixels.begin(), b.pixels.end(), value_);
        return b;
    }
    std::uint8_t value_;
};

cv::Mat canned(int w, int h) {
    return server::testing::testPattern(w, h);
}
std::string cannedPng(int w, int h) {
    return server::testing::encoded(canned(w, h), ".png");
}
// What an engine answers for txt2img and img2img.
std::string imagesReply(const std::string& png) {
    return json{{"images", {Base64::encode(png)}}, {"parameters", json::object()}, {"info", "{}"}}.dump();
}

// Replies with a picture of the requested size to txt2img and img2img.
FakeEngine::Answer pictureOfRequestedSize(const FakeEngine::Request& r) {
    if (r.path.rfind("/sdapi/v1/progress", 0) == 0)
        return {200, json{{"progress", 0.25}, {"eta_relative", 12.5}, {"state", {{"job_count", 3}}}}.dump()};
    if (!r.body.is_object()) return {422, R"({"detail":"no body"})"};
    return {200, imagesReply(cannedPng(r.body.value("width", 64), r.body.value("height", 64)))};
}

// The same pictures, each after `seconds` of "work".
FakeEngine::Handler slowPictures(double seconds) {
    return [seconds](const FakeEngine::Request& r) {
        auto answer = pictureOfRequestedSize(r);
        answer.delaySeconds = seconds;
        return answer;
    };
}

SdApiRenderer::Options fastOptions(const std::string& url) {
    SdApiRenderer::Options o;
    o.url = url;
    o.connectSeconds = 2;
    o.pictureSeconds = o.portraitSeconds = o.upscaleSeconds = 10;
    o.statusSeconds = 2;
    return o;
}

double meanDifference(const Bitmap& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(server::testing::matOf(a), b, diff);
    cv::Scalar m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3;
}

GenerationError::Kind kindOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const GenerationError& e) {
        if (message) *message = e.what();
        return e.kind();
    }
    ADD_FAILURE() << "no GenerationError";
    return GenerationError::Kind::internal;
}

// The message of the `unavailable` error that `f` must throw.
std::string unavailableMessage(const std::function<void()>& f) {
    std::string message;
    EXPECT_EQ(kindOf(f, &message), GenerationError::Kind::unavailable);
    return message;
}

} // namespace

TEST(SdApiRenderer, SendsThePromptSizeAndTheStylesSettingsAndReturnsTheEnginesPicture) {
    FakeEngine engine(pictureOfRequestedSize);
    SdApiRenderer renderer(fastOptions(engine.url()), std::make_shared<StubRenderer>(1));
    struct Case {
        std::string prompt;
        int width, height;
        std::uint64_t seed;
        int steps;
        double cfg;
        std::string sampler;
        std::string negativeStart;
    };
    const Case cases[] = {
        {"Cute samurai cat, in a anime style", 512, 512, 7, 24, 7.0, "DPM++ 2M Karras",
         "lowres, blurry, watermark, text, photo"},
        {"Lighthouse by the sea, in a oil painting", 768, 1024, 4294967296ULL + 5, 28, 7.5, "Euler a",
         "lowres, blurry, watermark, text, photo, smooth"},
        {"Goddess of moon, intricately detailed, 8K", 1024, 768, 99, 25, 7.0, "DPM++ 2M Karras",
         "lowres, blurry, watermark, text, signature"},
        {"A journey, in a vintage style", 512, 512, 1, 28, 6.5, "DPM++ 2M Karras",
         "lowres, watermark, text, cartoon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        Bitmap picture = renderer.renderImage({c.prompt, c.width, c.height, c.seed});
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_EQ(meanDifference(picture, canned(c.width, c.height)), 0.0);
        auto sent = engine.requestsTo("/sdapi/v1/txt2img");
        ASSERT_FALSE(sent.empty());
        const json& body = sent.back().body;
        EXPECT_EQ(sent.back().method, "POST");
        EXPECT_EQ(body["prompt"], c.prompt);
        EXPECT_EQ(body["width"], c.width);
        EXPECT_EQ(body["height"], c.height);
        EXPECT_EQ(body["steps"], c.steps);
        EXPECT_DOUBLE_EQ(body["cfg_scale"].get<double>(), c.cfg);
        EXPECT_EQ(body["sampler_name"], c.sampler);
        EXPECT_EQ(body["seed"], c.seed % 4294967296ULL); // engines take 32-bit seeds
        EXPECT_EQ(body["negative_prompt"].get<std::string>().rfind(c.negativeStart, 0), 0u)
            << body["negative_prompt"];
        EXPECT_EQ(body["batch_size"], 1);
        EXPECT_EQ(body["save_images"], false);
    }
}

TEST(SdApiRenderer, APromptThatIsNotUtf8IsSentWithReplacementCharacters) {
    FakeEngine engine(pictureOfRequestedSize);
    SdApiRenderer renderer(fastOptions(engine.url()), std::make_shared<StubRenderer>(1));
    Bitmap picture = renderer.renderImage({"caf\xe9 at night", 64, 64, 1});
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(engine.requestsTo("/sdapi/v1/txt2img").at(0).body["prompt"], "caf\xef\xbf\xbd at night");
}

TEST(SdApiRenderer, PortraitsStartFromTheUsersFaceThroughImg2img) {
    FakeEngine engine(pictureOfRequestedSize);
    SdApiRenderer renderer(fastOptions(engine.url()), std::make_shared<StubRenderer>(1));
    std::vector<Bitmap> faces{server::testing::bitmapOf(canned(96, 96)),
                              server::testing::bitmapOf(cv::Mat(96, 96, CV_8UC3, cv::Scalar(0, 0, 255)))};
    Renderer::PortraitRequest request{
        faces, "portrait as an astronaut, in a digital art style", "extra fingers", 4242, 1, 384, 512};
    Bitmap picture = renderer.renderPortrait(request);
    EXPECT_EQ(picture.width, 384);
    EXPECT_EQ(picture.height, 512);

    auto sent = engine.requestsTo("/sdapi/v1/img2img");
    ASSERT_EQ(sent.size(), 1u);
    const json& body = sent[0].body;
    EXPECT_EQ(body["prompt"], request.prompt);
    EXPECT_EQ(body["negative_prompt"].get<std::string>().rfind("extra fingers, ", 0), 0u);
    EXPECT_EQ(body["seed"], 4243); // the template's seed plus the picture's index
    EXPECT_EQ(body["width"], 384);
    EXPECT_EQ(body["height"], 512);
    EXPECT_DOUBLE_EQ(body["denoising_strength"].get<double>(), 0.55);
    ASSERT_EQ(body["init_images"].size(), 1u);
    auto init = ImageCodec::decode(*Base64::decode(body["init_images"][0].get<std::string>(), 1u << 24));
    EXPECT_EQ(init.width, 384);
    EXPECT_EQ(init.height, 512);
    // Index 1 picks the second (red) face: the middle of the init picture is red.
    cv::Vec3b middle = server::testing::matOf(init).at<cv::Vec3b>(init.height / 3, init.width / 2);
    EXPECT_GT(middle[2], 200);
    EXPECT_LT(middle[0], 40);
}

TEST(SdApiRenderer, UpscalesWithTheEnginesExtrasAndLeavesItToUsWhenTheEngineHasNone) {
    bool haveExtras = true;
    FakeEngine engine([&](const FakeEngine::Request& r) -> FakeEngine::Answer {
        if (!haveExtras) return {404, R"({"detail":"Not Found"})"};
        int scale = r.body.value("upscaling_resize", 1);
        return {200,
                json{{"image", Base64::encode(cannedPng(64 * scale, 48 * scale))}, {"html_info", ""}}.dump()};
    });
    SdApiRenderer renderer(fastOptions(engine.url()), std::make_shared<StubRenderer>(1));
    std::string source = server::testing::encoded(canned(64, 48), ".jpg");
    Bitmap decoded = ImageCodec::decode(source);

    auto enlarged = renderer.upscale({source, &decoded, 4, true});
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->width, 256);
    EXPECT_EQ(enlarged->height, 192);
    auto sent = engine.requestsTo("/sdapi/v1/extra-single-image");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body["image"], Base64::encode(source)); // the stored file itself, not re-encoded
    EXPECT_EQ(sent[0].body["upscaling_resize"], 4);
    EXPECT_EQ(sent[0].body["upscaler_1"], "R-ESRGAN 4x+");
    EXPECT_DOUBLE_EQ(sent[0].body["gfpgan_visibility"].get<double>(), 1.0);

    haveExtras = false;
    EXPECT_FALSE(renderer.upscale({source, &decoded, 2, false}));
}

TEST(SdApiRenderer, AnEngineThatIsTooSlowFailsWithinItsTimeOut) {
    FakeEngine engine(slowPictures(30));
    auto options = fastOptions(engine.url());
    options.pictureSeconds = 0.3;
    SdApiRenderer renderer(options, std::make_shared<StubRenderer>(1));
    auto start = std::chrono::steady_clock::now();
    std::string message = unavailableMessage([&] { (void)renderer.renderImage({"a cat", 512, 512, 1}); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(message.find("did not answer within 0.3 s"), std::string::npos) << message;
}

TEST(SdApiRenderer, GarbageFromTheEngineIsAClearErrorNeverAPicture) {
    cv::Mat tiny = canned(8, 8);
    std::string bomb = server::testing::encoded(tiny, ".png");
    // The IHDR of a 30000 × 30000 picture: the decoder would allocate 2.7 GB for it.
    for (int i = 0; i < 4; ++i) {
        bomb[16 + i] = char((30000 >> (24 - 8 * i)) & 0xFF);
        bomb[20 + i] = char((30000 >> (24 - 8 * i)) & 0xFF);
    }
    struct Case {
        const char* what;
        FakeEngine::Answer answer;
        const char* says;
    };
    const Case cases[] = {
        {"not JSON", {200, "<html>Bad gateway</html>"}, "no JSON object"},
        {"no images", {200, R"({"parameters":{}})"}, "without a picture"},
        {"images not text", {200, R"({"images":[42]})"}, "without a picture"},
        {"broken base64", {200, R"({"images":["@@@not base64@@@"]})"}, "broken picture"},
        {"base64 of text",
         {200, json{{"images", {Base64::encode("hello, not a picture")}}}.dump()},
         "cannot use"},
        {"a bomb-sized PNG", {200, imagesReply(bomb)}, "cannot use"},
        {"an error status",
         {500, R"({"detail":"CUDA out of memory"})"},
         "refused a picture (HTTP 500: CUDA out of memory)"},
        {"a dead connection", {200, "", 0, true}, "not reachable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine engine([&](const FakeEngine::Request&) { return c.answer; });
        SdApiRenderer renderer(fastOptions(engine.url()), std::make_shared<StubRenderer>(1));
        std::string message = unavailableMessage([&] { (void)renderer.renderImage({"a cat", 512, 512, 1}); });
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

TEST(SdApiRenderer, RepliesAndRequestsAreBoundedInSize) {
    FakeEngine engine([](const FakeEngine::Request&) {
        return FakeEngine::Answer{200, json{{"images", {std::string(3u << 20, 'A')}}}.dump()};
    });
    auto options = fastOptions(engine.url());
    options.maxPictureReplyBytes = 1u << 20;
    SdApiRenderer renderer(options, std::make_shared<StubRenderer>(1));
    std::string message = unavailableMessage([&] { (void)renderer.renderImage({"a cat", 512, 512, 1}); });
    EXPECT_NE(message.find("answered more than 1 MB"), std::string::npos) << message;

    options.maxRequestBytes = 1000;
    SdApiRenderer strict(options, std::make_shared<StubRenderer>(1));
    std::string source = server::testing::encoded(canned(256, 256), ".png");
    Bitmap decoded = ImageCodec::decode(source);
    EXPECT_EQ(kindOf([&] {
                  (void)strict.upscale({source, &decoded, 2, false});
              }),
              GenerationError::Kind::tooLarge);
    EXPECT_TRUE(engine.requestsTo("/sdapi/v1/extra-single-image").empty());
}

TEST(SdApiRenderer, NoMoreRequestsInFlightThanAllowed) {
    FakeEngine engine(slowPictures(0.15));
    auto options = fastOptions(engine.url());
    options.maxConcurrent = 2;
    SdApiRenderer renderer(options, std::make_shared<StubRenderer>(1));
    std::vector<std::future<Bitmap>> results;
    for (int i = 0; i < 5; ++i)
        results.push_back(std::async(std::launch::async, [&renderer, i] {
            return renderer.renderImage({"a cat", 64, 64, std::uint64_t(i)});
        }));
    for (auto& r : results)
        EXPECT_EQ(r.get().width, 64);
    EXPECT_EQ(engine.requestsTo("/sdapi/v1/txt2img").size(), 5u);
    EXPECT_LE(engine.mostAtOnce(), 2);
}

TEST(SdApiRenderer, ADownEngineFailsClearlyUnlessAnOfflineFallbackWasChosen) {
    FakeEngine engine(pictureOfRequestedSize);
    std::string url = "http://lumo:s3cret@127.0.0.1:" + engine.url().substr(engine.url().rfind(':') + 1);
    engine.stop();
    auto offline = std::make_shared<StubRenderer>(1);
    SdApiRenderer strict(fastOptions(url), offline);
    std::string message = unavailableMessage([&] { (void)strict.renderImage({"a cat", 64, 64, 1}); });
    EXPECT_NE(message.find("not reachable"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << "the password leaked: " << message;
    EXPECT_FALSE(strict.check().ok);
    EXPECT_FALSE(strict.progress());

    kit::LogCapture log;
    SdApiRenderer lenient(fastOptions(url), offline, std::make_shared<StubRenderer>(77));
    Bitmap picture = lenient.renderImage({"a cat", 64, 64, 1});
    EXPECT_EQ(picture.pixels[0], 77);
    EXPECT_TRUE(log.contains("Image engine unavailable, rendering offline"));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(lenient.name().find("s3cret"), std::string::npos);
}

TEST(SdApiRenderer, ReportsTheEnginesProgressAndHealthAndKeepsVideosOffline) {
    FakeEngine engine(pictureOfRequestedSize);
    auto offline = std::make_shared<StubRenderer>(1);
    SdApiRenderer renderer(fastOptions(engine.url()), offline);
    auto health = renderer.check();
    EXPECT_TRUE(health.ok) << health.message;
    auto progress = renderer.progress();
    ASSERT_TRUE(progress);
    EXPECT_DOUBLE_EQ(progress->fraction, 0.25);
    ASSERT_TRUE(progress->etaSeconds);
    EXPECT_DOUBLE_EQ(*progress->etaSeconds, 12.5);
    EXPECT_EQ(progress->engineJobs, 3);
    EXPECT_EQ(engine.requestsTo("/sdapi/v1/progress").back().method, "GET");

    (void)renderer.renderVideo({"0: a cat", 64, 64, 10, 1, "unused.mp4"});
    EXPECT_EQ(offline->videos, 1);
    EXPECT_TRUE(engine.requestsTo("/sdapi/v1/txt2img").empty());
}

TEST(SdApiRenderer, ShowsAddressesWithoutCredentials) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://gpu:7860", "http://gpu:7860"},
        {"https://user:pa@ss@gpu.example:443/base?key=1#x", "https://gpu.example:443/base"},
        {"http://127.0.0.1:7860/?token=abc", "http://127.0.0.1:7860/"},
    };
    for (auto [url, shown] : cases)
        EXPECT_EQ(SdApiRenderer::redacted(url), shown);
}

TEST(Base64, RoundTripsAndRefusesWhatIsNotBase64) {
    for (std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                              std::string("\xff\x00\x10", 3)})
        EXPECT_EQ(Base64::decode(Base64::encode(bytes), 100), bytes);
    EXPECT_EQ(Base64::decode("data:image/png;base64,aGVsbG8=", 100), "hello");
    EXPECT_EQ(Base64::decode("aGVs\r\nbG8=", 100), "hello");
    for (const char* bad : {"aGVsbG8=x", "a", "aGVsbG8===", "aGV$bG8=", "data:text/plain,hello"})
        EXPECT_FALSE(Base64::decode(bad, 100)) << bad;
    EXPECT_FALSE(Base64::decode(Base64::encode(std::string(200, 'x')), 100));
}
