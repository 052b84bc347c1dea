/*
 * Follows a picture request through the generator: a cloud call is sent, its reply is decoded, the
 * picture is fetched, written as a JPEG and recorded in the history, and a delegate is told how it
 * ended. Enlarging an existing picture takes the same path through another cloud function and can
 * replace the earlier record. The cloud, image loader, JPEG writer and file downloader are
 * doubles, so each stage can be made to succeed or fail on demand. Work moves on only when the
 * device's queue is run, which is why the tests alternate between queueing a reply, running,
 * completing the fetch and running again.
 */
#include "Lumo/art/PhotoGenerator.h"

#include "Cloud/MemoryCloud.h"
#include "Kit/Foundation/Log.h"
#include "Kit/Testing/FakeFileDownloader.h"
#include "Kit/Testing/FakeImageLoader.h"
#include "Kit/Testing/FakeJpegWriter.h"
#include "Kit/Testing/TestDevice.h"
#include "Lumo/art/ContentCatalogue.h"
#include "Lumo/art/CreationHistory.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace lumo;
using Kind = PhotoGeneratorOutput::Kind;

namespace {

struct RecordingDelegate : PhotoGeneratorDelegate {
    // Keeps every output in order, so tests can check the number of events as well as their kinds.
    std::vector<PhotoGeneratorOutput> outputs;
    void handleOutput(const PhotoGeneratorOutput& output) override { outputs.push_back(output); }
    // The events that end a wait screen's wait.
    [[nodiscard]] std::vector<PhotoGeneratorOutput> endings() const {
        std::vector<PhotoGeneratorOutput> out;
        for (const auto& o : outputs)
            if (o.kind == Kind::didGenerateImage || o.kind == Kind::didGenerateUpscale ||
                o.kind == Kind::didFailToGenerateImage)
                out.push_back(o);
        return out;
    }
};

// Builds the reply of a picture request. The value need not be text, which lets tests send a wrong
// type, and an enlargement wraps this same map under "body".
cloud::Value::Map reply(cloud::Value resultImage) {
    return {{"resultImage", resultImage}};
}

class PhotoGeneratorTest : public ::testing::Test {
  public: // the case tables below drive the fixture through lambdas
    void SetUp() override {
        // The history outlives the fixture, so records from another test would otherwise upset the
        // counts.
        CreationHistory::shared().resetForTesting();
        generator->delegate = delegate;
    }
    void TearDown() override {
        // The doubles are installed as process-wide instances, so they are removed here to keep
        // them from serving later tests.
        kit::ImageLoader::setShared(nullptr);
        kit::JpegWriter::setShared(nullptr);
        kit::FileDownloader::setShared(nullptr);
        CreationHistory::shared().resetForTesting();
    }
    void run() { device.queue->runUntilIdle(); }

    // Runs one picture request through a successful reply and fetch.
    PhotoGeneratorOutput generateOnce(const std::string& address = "https://backend.test/p.png") {
        // The reply is queued before the request. The first run delivers it and starts the picture
        // fetch; only then is there a fetch to complete, and the second run lets the storing and
        // reporting finish.
        cloud->queueReply("imageGenerator", cloud::Value(reply(address)));
        generator->generate();
        run();
        images->succeed(kit::FakeImageLoader::sampleBitmap());
        run();
        // Returns the last output, which is the finished picture when all steps succeed; callers
        // that care check its kind.
        return delegate->outputs.back();
    }

    // Members are initialised in this order: the device comes first, and the cloud has to exist
    // before the generator that is made from it.
    TestDevice device;
    std::shared_ptr<cloud::MemoryCloud> cloud = std::make_shared<cloud::MemoryCloud>();
    std::shared_ptr<PhotoGenerator> generator = PhotoGenerator::make(cloud);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<kit::FakeImageLoader> images = kit::FakeImageLoader::install();
    std::shared_ptr<kit::FakeJpegWriter> jpeg = kit::FakeJpegWriter::install();
    std::shared_ptr<kit::FakeFileDownloader> downloads = kit::FakeFileDownloader::install();
};

} // namespace

TEST_F(PhotoGeneratorTest, ImagePayloadFollowsPromptStyleAndRatio) {
    struct Case {
        std::optional<int> style; // index into the style list
        RatioMeasure ratio;
        const char* prompt;
        const char* sent;
        int width, height, modelId;
    };
    // The style phrase is joined to the prompt as it stands, without trimming: " spaced " keeps
    // both spaces in front of the comma. The ratio alone sets the size, and having no style still
    // means model 1.
    const Case cases[] = {
        {std::nullopt, RatioMeasure::first, "a cat", "a cat", 512, 512, 1},
        {0, RatioMeasure::second, "a cat", "a cat, in a anime style", 768, 1024, 1},
        {4, RatioMeasure::third, " spaced ", " spaced , in a oil painting", 1024, 768, 1},
    };
    for (const auto& c : cases) {
        // The generator is shared by all cases, so an earlier style is removed before a case that
        // may have none.
        generator->currentSelectedStyle.reset();
        if (c.style) generator->currentSelectedStyle = catalogue::styleList()[*c.style];
        generator->selectedRatio = c.ratio;
        generator->currentUserPrompt = c.prompt;
        generator->generate();
        run();
        // No reply is queued in this test, as only the data sent is of interest. The latest call
        // belongs to the current case.
        auto calls = cloud->callsNamed("imageGenerator");
        ASSERT_FALSE(calls.empty());
        const auto& data = calls.back().data;
        // Exactly four fields: an additional one would fail here even if the four below were
        // right.
        EXPECT_EQ(data.asMap().size(), 4u);
        EXPECT_EQ(data["prompt"], cloud::Value(c.sent));
        EXPECT_EQ(data["width"], cloud::Value(c.width));
        EXPECT_EQ(data["height"], cloud::Value(c.height));
        EXPECT_EQ(data["modelId"], cloud::Value(c.modelId));
    }
}

TEST_F(PhotoGeneratorTest, GeneratedPictureIsStoredRecordedAndCopied) {
    generator->currentSelectedStyle = catalogue::styleList()[0];
    generator->currentUserPrompt = "a cat";
    auto output = generateOnce("https://backend.test/cat.png");

    // The wait must end once, however many other events the delegate receives on the way.
    ASSERT_EQ(delegate->endings().size(), 1u);
    ASSERT_EQ(output.kind, Kind::didGenerateImage);
    EXPECT_EQ(images->requestedUrls(), std::vector<std::string>{"https://backend.test/cat.png"});
    const auto& item = *output.promptItem;
    EXPECT_EQ(output.result, Result{"https://backend.test/cat.png"});
    // The record keeps the prompt as it was sent, with the style phrase, not just what the user
    // typed.
    EXPECT_EQ(item.promptText, "a cat, in a anime style");
    EXPECT_FALSE(item.upscaled);
    EXPECT_EQ(item.photoId.size(), 36u);
    // The generator remembers the id of the last picture it generated; the enlargement tests rely
    // on this value staying put.
    EXPECT_EQ(generator->oldUniqueId, item.photoId);
    // Each picture has its own folder, named after its id, below the documents directory.
    auto file = kit::Paths::documentsDirectory() / item.photoId / "PromptPhoto.jpg";
    EXPECT_TRUE(std::filesystem::exists(file));
    // The record stores a file URL rather than a bare path, so the path must go through the same
    // conversion before comparing.
    EXPECT_EQ(item.promptPhotoUrl, PhotoGenerator::fileURLString(file));
    ASSERT_EQ(CreationHistory::shared().promptList.size(), 1u);
    EXPECT_EQ(CreationHistory::shared().promptList[0].photoId, item.photoId);
    // The media-store copy is asked for from the written file.
    EXPECT_EQ(downloads->requestedUrls(), std::vector<std::string>{item.promptPhotoUrl});
}

TEST_F(PhotoGeneratorTest, VanGoghFailureFallsBackOnceToModelOne) {
    PhotoStyle vanGogh = catalogue::styleList()[1];
    // The catalogue's own styles use openJourney, so a copy is switched to the model under test,
    // leaving the shared list unchanged.
    vanGogh.modelType = AIModels::vanGoghDiffusion;
    generator->currentSelectedStyle = vanGogh;
    // Two errors are queued because the generator sends a second request by itself after the first
    // failure.
    cloud->queueReply("imageGenerator", cloud::Error::internal("model down"));
    cloud->queueReply("imageGenerator", cloud::Error::internal("still down"));
    generator->generate();
    run();
    auto calls = cloud->callsNamed("imageGenerator");
    ASSERT_EQ(calls.size(), 2u);
    // The first attempt uses the style's model, 4, and the retry uses 1. A further failure is not
    // retried, so there are two calls in all.
    EXPECT_EQ(calls[0].data["modelId"], cloud::Value(4));
    EXPECT_EQ(calls[1].data["modelId"], cloud::Value(1));
    // The retry mark is cleared when the attempt ends, so that the next request with this style
    // can fall back again.
    EXPECT_FALSE(generator->generationErrorWithVanGoghStyle);
    // The first failure stays silent: the delegate hears only about the end of the whole attempt.
    ASSERT_EQ(delegate->outputs.size(), 1u);
    EXPECT_EQ(delegate->outputs[0].kind, Kind::didFailToGenerateImage);

    // A successful fallback reports the picture alone.
    delegate->outputs.clear();
    // Replies are used in the order queued, so this error goes to model 4 and the picture queued
    // in generateOnce goes to the fallback.
    cloud->queueReply("imageGenerator", cloud::Error::internal("model down"));
    generateOnce();
    EXPECT_EQ(cloud->callsNamed("imageGenerator").back().data["modelId"], cloud::Value(1));
    ASSERT_EQ(delegate->endings().size(), 1u);
    EXPECT_EQ(delegate->endings()[0].kind, Kind::didGenerateImage);
}

// Breaks the chain at each stage in turn, for generating and for enlarging, and expects one
// failure output and a matching log line every time. A waiting screen would hang without that
// output and could close twice with two.
TEST_F(PhotoGeneratorTest, EveryFailureEndsTheWaitExactlyOnce) {
    struct Case {
        const char* name;
        std::function<void(PhotoGeneratorTest&)> act;
        const char* logged;
    };
    const Case cases[] = {
        {"callable error",
         [](PhotoGeneratorTest& t) {
             // The call itself fails, so there is no reply to decode and the log names the
             // function.
             t.cloud->queueReply("imageGenerator", cloud::Error::unavailable("offline"));
             t.generator->generate();
             t.run();
         },
         "imageGenerator"},
        {"number instead of text",
         [](PhotoGeneratorTest& t) {
             // The key is present but holds a number; it is not turned into text, so decoding
             // fails.
             t.cloud->queueReply("imageGenerator", cloud::Value(reply(7)));
             t.generator->generate();
             t.run();
         },
         "Error when decoding function result: "},
        {"empty object",
         [](PhotoGeneratorTest& t) {
             t.cloud->queueReply("imageGenerator", cloud::Value(cloud::Value::Map{}));
             t.generator->generate();
             t.run();
         },
         "Error when decoding function result: "},
        {"not a map",
         [](PhotoGeneratorTest& t) {
             t.cloud->queueReply("imageGenerator", cloud::Value("text"));
             t.generator->generate();
             t.run();
         },
         "Error when decoding function result: "},
        {"picture not fetched",
         [](PhotoGeneratorTest& t) {
             // Any text passes decoding, even one that is no address. The mistake surfaces only
             // when the image loader refuses it, hence the extra fail step.
             t.cloud->queueReply("imageGenerator", cloud::Value(reply("not an address")));
             t.generator->generate();
             t.run();
             t.images->fail("unsupported URL");
             t.run();
         },
         "unsupported URL"},
        {"picture without pixels",
         [](PhotoGeneratorTest& t) {
             t.cloud->queueReply("imageGenerator", cloud::Value(reply("https://x/y")));
             t.generator->generate();
             t.run();
             // The fetch succeeds but delivers an empty bitmap, which has to be treated as a fetch
             // error before anything is written.
             t.images->succeed(kit::Bitmap{});
             t.run();
         },
         "Error when fetching generated image: "},
        {"JPEG write",
         [](PhotoGeneratorTest& t) {
             // Everything up to the file works here, so this reaches the last stage that can fail
             // before a record is made.
             t.jpeg->failWrites = true;
             t.cloud->queueReply("imageGenerator", cloud::Value(reply("https://x/y")));
             t.generator->generate();
             t.run();
             t.images->succeed(kit::FakeImageLoader::sampleBitmap());
             t.run();
         },
         "Error when writing prompt photo to folder: "},
        {"upscale callable error",
         [](PhotoGeneratorTest& t) {
             t.cloud->queueReply("upscale", cloud::Error::internal("boom"));
             // Enlarging reports failure with the same output kind as generating, so a waiting
             // screen handles both alike.
             t.generator->upscale("https://x/y", std::nullopt);
             t.run();
         },
         "upscale"},
        {"upscale without body",
         [](PhotoGeneratorTest& t) {
             // This reply would suit imageGenerator, but an enlargement is expected to have its
             // result nested under "body".
             t.cloud->queueReply("upscale", cloud::Value(reply("https://x/z")));
             t.generator->upscale("https://x/y", std::nullopt);
             t.run();
         },
         "Error when decoding function result: "},
        {"upscale JPEG write",
         [](PhotoGeneratorTest& t) {
             t.jpeg->failWrites = true;
             // A correctly nested reply, so that the failure comes from the writer and not from
             // decoding.
             t.cloud->queueReply("upscale", cloud::Value(cloud::Value::Map{{"body", reply("https://x/z")}}));
             t.generator->upscale("https://x/y", std::nullopt);
             t.run();
             t.images->succeed(kit::FakeImageLoader::sampleBitmap());
             t.run();
         },
         "Error when writing upscale image to folder: "},
    };
    for (const auto& c : cases) {
        // The fixture lives through all cases, so outputs and the writer's failure switch are
        // reset each time.
        delegate->outputs.clear();
        jpeg->failWrites = false;
        // Created anew for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        kit::LogCapture log;
        c.act(*this);
        // Counts all outputs rather than only the endings, so no other event may accompany the
        // failure.
        ASSERT_EQ(delegate->outputs.size(), 1u) << c.name;
        EXPECT_EQ(delegate->outputs[0].kind, Kind::didFailToGenerateImage) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
        // No fetch may be left waiting, since its late completion would reach into the next case.
        EXPECT_EQ(images->pendingCount(), 0u) << c.name;
    }
    // Not one of the failures may add a record, including those where the picture itself had
    // arrived.
    EXPECT_TRUE(CreationHistory::shared().promptList.empty());
}

// Generates a picture, changes the art tab's prompt and style, then enlarges the picture. The new
// record must take its text from the record it replaces, not from the tab, and the old record and
// files must disappear.
TEST_F(PhotoGeneratorTest, UpscaleReplacesTheGeneratedRecordKeepingItsPromptAndDroppingItsFiles) {
    generator->currentSelectedStyle = catalogue::styleList()[2];
    generator->currentUserPrompt = "a dog";
    // Sent along with the enlargement request and checked in its payload below.
    generator->scale = 4;
    // Copied out, because the record it came from is removed from the history later in the test.
    auto first = *generateOnce().promptItem;
    // The copy My Arts shares and saves.
    const auto documents = kit::Paths::documentsDirectory();
    std::filesystem::create_directories(documents / "PromptPhoto");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // generator is asked to delete it.
    std::ofstream(documents / "PromptPhoto" / (first.photoId + ".jpg")) << "jpeg";
    // Something else is typed in the art tab before the picture is enlarged (from My Arts).
    generator->currentUserPrompt = "a cat";
    generator->currentSelectedStyle.reset();

    cloud->queueReply("upscale",
                      cloud::Value(cloud::Value::Map{{"body", reply("https://backend.test/big.png")}}));
    // The address tells the cloud what to enlarge, while the id tells the generator which record
    // to replace.
    generator->upscale(first.result->resultImage, first.photoId);
    run();
    auto call = cloud->callsNamed("upscale").back().data;
    EXPECT_EQ(call.asMap().size(), 3u);
    EXPECT_EQ(call["imageUrl"], cloud::Value("https://backend.test/p.png"));
    EXPECT_EQ(call["faceEnhance"], cloud::Value(false));
    EXPECT_EQ(call["scale"], cloud::Value(4));
    images->succeed(kit::FakeImageLoader::sampleBitmap(8, 8));
    run();

    auto output = delegate->outputs.back();
    ASSERT_EQ(output.kind, Kind::didGenerateUpscale);
    // The enlarged picture's address is delivered in the output, whereas the stored record carries
    // a result without it.
    EXPECT_EQ(output.upscaleResult->body.resultImage, "https://backend.test/big.png");
    const auto& list = CreationHistory::shared().promptList;
    // Still one record: the enlarged picture takes the place of the old one instead of being added
    // beside it.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].upscaled);
    EXPECT_EQ(list[0].result, Result{""});
    EXPECT_EQ(list[0].promptText, first.promptText) << "the enlarged picture keeps its own prompt and style";
    // Makes sure the text compared above really is the earlier prompt, and not one that both
    // records took from somewhere else.
    EXPECT_NE(first.promptText.find("a dog"), std::string::npos);
    EXPECT_EQ(generator->oldUniqueId, first.photoId); // left as it was
    // The replaced picture's files go with its record; the upscale is not copied to the media store.
    EXPECT_FALSE(std::filesystem::exists(documents / first.photoId));
    EXPECT_FALSE(std::filesystem::exists(documents / "PromptPhoto" / (first.photoId + ".jpg")));
    // The enlarged picture has an id and folder of its own, so deleting the old folder does not
    // touch it.
    EXPECT_TRUE(std::filesystem::exists(documents / list[0].photoId / "PromptPhoto.jpg"));
    EXPECT_EQ(downloads->requestedUrls().size(), 1u);

    // An enlargement that replaces nothing known takes the art tab's prompt.
    cloud->queueReply("upscale",
                      cloud::Value(cloud::Value::Map{{"body", reply("https://backend.test/b2.png")}}));
    generator->upscale("https://backend.test/other.png", std::nullopt);
    run();
    images->succeed(kit::FakeImageLoader::sampleBitmap(8, 8));
    run();
    const auto& after = CreationHistory::shared().promptList;
    // With no id to replace, the text comes from the tab: "a cat", without a phrase because the
    // style was cleared. The first enlargement still says "a dog", so exactly one record matches.
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const MyPhotoPrompt& p) { return p.promptText == "a cat"; }),
              1);

    // Without a picture on the result screen the address goes empty.
    generator->upscale("", std::nullopt);
    run();
    // The request is sent even without an address; the generator does not hold it back.
    EXPECT_EQ(cloud->callsNamed("upscale").back().data["imageUrl"], cloud::Value(""));
}

TEST_F(PhotoGeneratorTest, UpscalingAnEarlierCreationReplacesThatOneAndLeavesTheLastGeneratedAlone) {
    auto first = *generateOnce("https://backend.test/first.png").promptItem;
    auto second = *generateOnce("https://backend.test/second.png").promptItem;
    run();
    // The point of the test depends on this: the remembered id names the second picture while the
    // first is about to be enlarged.
    ASSERT_EQ(generator->oldUniqueId, second.photoId);

    cloud->queueReply("upscale",
                      cloud::Value(cloud::Value::Map{{"body", reply("https://backend.test/big.png")}}));
    // The id passed in decides which record goes. If the generator used its remembered id instead,
    // the second picture would be lost.
    generator->upscale(first.result->resultImage, first.photoId);
    run();
    images->succeed(kit::FakeImageLoader::sampleBitmap(8, 8));
    run();

    std::vector<std::string> ids;
    for (const auto& item : CreationHistory::shared().promptList)
        ids.push_back(item.photoId);
    // What remains is the second picture and the enlarged copy of the first, which has a new id.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), first.photoId), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), second.photoId), 1);

    // An upscale that names no creation adds the enlarged copy and removes nothing.
    cloud->queueReply("upscale",
                      cloud::Value(cloud::Value::Map{{"body", reply("https://backend.test/big2.png")}}));
    // The address belongs to the second picture, but without an id no record is matched by
    // address, so nothing is removed.
    generator->upscale(second.result->resultImage, std::nullopt);
    run();
    images->succeed(kit::FakeImageLoader::sampleBitmap(8, 8));
    run();
    // The second picture plus two enlarged copies.
    EXPECT_EQ(CreationHistory::shared().promptList.size(), 3u);
}

TEST_F(PhotoGeneratorTest, PromptAndStyleChangesAreAnnounced) {
    kit::LogCapture log;
    // Sets the prompt and informs the delegate within the call; no queue run is needed before the
    // outputs are checked.
    generator->updatePrompt("sunset");
    generator->currentSelectedStyle = catalogue::styleList()[0];
    // Assigning the style field alone tells nobody, so the announcement is a separate call that
    // must come after the assignment.
    generator->announceStyleChange();
    ASSERT_EQ(delegate->outputs.size(), 2u);
    EXPECT_EQ(delegate->outputs[0].kind, Kind::promptDidChange);
    EXPECT_EQ(delegate->outputs[0].prompt, "sunset");
    EXPECT_EQ(delegate->outputs[1].kind, Kind::didSelectStyle);
    // The log shows the style's display name from the strings table, not its phrase or index.
    EXPECT_TRUE(log.contains("Current selected style is: Anime"));
}
