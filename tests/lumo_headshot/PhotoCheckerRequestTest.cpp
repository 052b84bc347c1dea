/*
 * Checks how PhotoChecker turns its input fields into a "sendTrain" or "sendTrainPack" call, and
 * the reply into status changes, result identifiers and stored documents. Everything runs in
 * memory on a main queue driven by hand, so a test sets the inputs, queues a reply, starts the
 * request, drains the queue and only then inspects the recorder, the calls and the documents.
 * Training writes a model document and a pack document beneath it, while a further pack writes the
 * pack document alone. Failures must leave earlier results and the stored documents untouched.
 */
#include "Lumo/headshot/PhotoChecker.h"

#include "Cloud/MemoryCloud.h"
#include "Kit/Dispatch/ManualMainQueue.h"
#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

using namespace lumo;
using cloud::Value;
using testing::ElementsAre;

namespace {

// Keeps every status in order of arrival, so a test can check the whole sequence and notice a
// missing, repeated or extra notification, not just the final state.
class StatusRecorder : public PhotoCheckerDelegate {
  public:
    void trainRequestStatusDidChange(TrainRequestStatus status) override { train.push_back(status); }
    void packRequestStatusDidChange(PackRequestStatus status) override { pack.push_back(status); }
    std::vector<TrainRequestStatus> train;
    std::vector<PackRequestStatus> pack;
};

// Image count and seed are passed in so that each model differs; a mix-up between two models or
// two fields then shows in the prompts sent.
PickCategoryModel model(const std::string& id, std::int64_t images, std::int64_t seed) {
    PickCategoryModel m;
    m.id = id;
    m.gender = "female";
    m.prompt = "portrait of " + id;
    m.negativePrompt = "blurry";
    m.imagesPerPrompt = images;
    m.seed = seed;
    return m;
}

// Puts the fields under "body", the envelope the checker insists on. Replies that break the
// envelope itself are built by hand in the wrong-shape test.
Value reply(Value::Map body) {
    return Value::Map{{"body", Value(std::move(body))}};
}

// Accepts upper-case hexadecimal digits only, and regex_match requires the whole string to fit, so
// extra characters at either end fail.
const std::regex uuidPattern("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

// The members are public because the precondition lambdas reach them through a reference to this
// base type, which C++ forbids for protected members when the code sits in a derived test class.
class PhotoCheckerRequestTest : public testing::Test {
  public:
    // Besides the framework, the table-driven tests call this again for each case. It must
    // therefore replace the queue, cloud, checker and recorder completely, or calls and statuses
    // from one case would count in the next.
    void SetUp() override {
        queue = kit::ManualMainQueue::install();
        cloud = std::make_shared<cloud::MemoryCloud>();
        cloud->setCurrentUid("u1");
        checker = std::make_unique<PhotoChecker>(cloud);
        recorder = std::make_shared<StatusRecorder>();
        checker->delegate = recorder;
        checker->imageUrls = std::vector<std::string>{"https://s/1.jpg", "https://s/2.jpg"};
        checker->selectedGender = GenderTypes::female;
        checker->selectedModels = std::vector<PickCategoryModel>{model("p1", 4, 11), model("p2", 6, 22)};
        checker->packSelectedModel = std::vector<PickCategoryModel>{model("p3", 5, 33)};
        // Differs from the "m1" that the training replies carry, so a test can see whether
        // training replaced it.
        checker->packSelectedModelId = "m-old";
    }

    std::shared_ptr<kit::ManualMainQueue> queue;
    std::shared_ptr<cloud::MemoryCloud> cloud;
    std::unique_ptr<PhotoChecker> checker;
    std::shared_ptr<StatusRecorder> recorder;
};

} // namespace

TEST_F(PhotoCheckerRequestTest, SendTrainSendsExactlyTheFiveKeysAndWritesBothDocuments) {
    cloud->queueReply("sendTrain", reply({{"userId", "u1"}, {"modelId", "m1"}}));
    const std::string before = kit::documentDateString(std::chrono::system_clock::now());
    checker->startTraining();
    queue->runUntilIdle();

    const auto calls = cloud->callsNamed("sendTrain");
    ASSERT_EQ(calls.size(), 1u);
    const Value& data = calls[0].data;
    // The size check closes the list: a sixth key would fail here even if the five expected ones
    // were right.
    ASSERT_EQ(data.asMap().size(), 5u);
    EXPECT_EQ(data["userId"], Value("u1"));
    // The checker generates this identifier, so it can't be predicted. Its form is checked, and
    // the value is then reused to find the pack document and to compare with resultedPackId.
    const std::string packId = data["packId"].asString();
    EXPECT_TRUE(std::regex_match(packId, uuidPattern)) << packId;
    EXPECT_EQ(data["userType"], Value("woman"));
    EXPECT_EQ(data["images"], Value(Value::List{"https://s/1.jpg", "https://s/2.jpg"}));
    // Lists compare in order, so the prompts must follow the order of selectedModels: p1 before
    // p2.
    const Value expectedPrompts = Value::List{Value::Map{{"id", "p1"},
                                                         {"prompt", "portrait of p1"},
                                                         {"negativePrompt", "blurry"},
                                                         {"seed", 11},
                                                         {"imagesPerPrompt", 4}},
                                              Value::Map{{"id", "p2"},
                                                         {"prompt", "portrait of p2"},
                                                         {"negativePrompt", "blurry"},
                                                         {"seed", 22},
                                                         {"imagesPerPrompt", 6}}};
    EXPECT_EQ(data["prompts"], expectedPrompts);

    EXPECT_THAT(recorder->train, ElementsAre(TrainRequestStatus::started, TrainRequestStatus::success));
    EXPECT_EQ(checker->trainRequestStatus, TrainRequestStatus::success);
    EXPECT_EQ(checker->resultedModelId, "m1");
    EXPECT_EQ(checker->resultedPackId, packId);
    // The new model is the one later packs are made with, as after a launch that found it.
    EXPECT_EQ(checker->packSelectedModelId, "m1");
    EXPECT_EQ(checker->packSelectedGender, GenderTypes::female);

    auto modelDoc = cloud->document("userModels/u1/models/m1");
    ASSERT_TRUE(modelDoc);
    // The checker reads the clock itself, so the date can only be bracketed between a reading
    // before the start and one after the end. Comparing them as strings relies on a date format
    // whose text order is also its time order.
    const std::string after = kit::documentDateString(std::chrono::system_clock::now());
    const std::string modelDate = (*modelDoc)["modelDate"].asString();
    EXPECT_TRUE(modelDate >= before && modelDate <= after) << modelDate;
    // Whole documents are compared, so an unexpected extra field fails as surely as a missing one.
    EXPECT_EQ(*modelDoc, (cloud::Fields{{"modelId", "m1"},
                                        {"userId", "u1"},
                                        {"gender", "female"},
                                        {"status", 1},
                                        {"modelDate", modelDate},
                                        {"imageUrls", Value::List{"https://s/1.jpg", "https://s/2.jpg"}}}));
    auto packDoc = cloud->document("userModels/u1/models/m1/packs/" + packId);
    ASSERT_TRUE(packDoc);
    // The date is compared with itself so that the other fields can be checked in one step; that
    // it is a real date is checked separately by parsing it. The total is the sum over the chosen
    // models: 4 + 6 = 10.
    EXPECT_EQ(*packDoc, (cloud::Fields{{"modelId", "m1"},
                                       {"userId", "u1"},
                                       {"status", 1},
                                       {"packDate", (*packDoc)["packDate"]},
                                       {"totalImageCount", 10},
                                       {"promptIds", Value::List{"p1", "p2"}}}));
    EXPECT_TRUE(kit::parseDocumentDate((*packDoc)["packDate"].asString()));
}

TEST_F(PhotoCheckerRequestTest, GenderDecidesUserTypeAndTheModelDocumentsGender) {
    struct Case {
        GenderTypes gender;
        const char* userType;
        const char* text;
    };
    for (const Case& c :
         {Case{GenderTypes::male, "man", "male"}, Case{GenderTypes::female, "woman", "female"}}) {
        // One checker serves both cases, which also shows that a finished training doesn't block
        // another. The model ids "m-male" and "m-female" keep the second case from reading the
        // first one's document.
        checker->selectedGender = c.gender;
        cloud->queueReply("sendTrain", reply({{"userId", "u1"}, {"modelId", std::string("m-") + c.text}}));
        checker->startTraining();
        queue->runUntilIdle();
        EXPECT_EQ(cloud->calls().back().data["userType"], Value(c.userType));
        EXPECT_EQ((*cloud->document(std::string("userModels/u1/models/m-") + c.text))["gender"],
                  Value(c.text));
    }
}

TEST_F(PhotoCheckerRequestTest, AnEmptyModelListSendsNoPromptsAndCountsNoImages) {
    // An empty list is a valid choice and goes through to the call with a total of 0. A list that
    // was never set is different and fails before any call.
    checker->selectedModels = std::vector<PickCategoryModel>{};
    cloud->queueReply("sendTrain", reply({{"userId", "u1"}, {"modelId", "m1"}}));
    checker->startTraining();
    queue->runUntilIdle();
    EXPECT_EQ(cloud->calls().back().data["prompts"], Value(Value::List{}));
    auto packDoc = cloud->document("userModels/u1/models/m1/packs/" + checker->resultedPackId);
    ASSERT_TRUE(packDoc);
    EXPECT_EQ((*packDoc)["totalImageCount"], Value(0));
    EXPECT_EQ((*packDoc)["promptIds"], Value(Value::List{}));
}

TEST_F(PhotoCheckerRequestTest, MissingPreconditionsFailAtOnceWithoutACall) {
    struct Case {
        const char* name;
        std::function<void(PhotoCheckerRequestTest&)> breakIt;
    };
    const Case cases[] = {
        {"nobody signed in", [](PhotoCheckerRequestTest& t) { t.cloud->setCurrentUser(std::nullopt); }},
        {"no client", [](PhotoCheckerRequestTest& t) { t.checker->setClient(nullptr); }},
        {"no gender", [](PhotoCheckerRequestTest& t) { t.checker->selectedGender.reset(); }},
        {"no model list", [](PhotoCheckerRequestTest& t) { t.checker->selectedModels.reset(); }},
    };
    for (const auto& c : cases) {
        // Rebuilds everything first, so that exactly one precondition is missing in each case;
        // breakIt has to come after it or its change would be lost.
        SetUp();
        c.breakIt(*this);
        // A marker value: a request refused at the start must not clear the identifier of an
        // earlier one.
        checker->resultedModelId = "kept";
        checker->startTraining();
        queue->runUntilIdle();
        // The sequence holds "failed" without "started", which tells a refusal up front from a
        // failure after the call was made.
        EXPECT_THAT(recorder->train, ElementsAre(TrainRequestStatus::failed)) << c.name;
        EXPECT_TRUE(cloud->calls().empty()) << c.name;
        EXPECT_EQ(checker->resultedModelId, "kept");
    }
    const Case packCases[] = {
        {"nobody signed in", [](PhotoCheckerRequestTest& t) { t.cloud->setCurrentUser(std::nullopt); }},
        {"no model list", [](PhotoCheckerRequestTest& t) { t.checker->packSelectedModel.reset(); }},
        {"no model id", [](PhotoCheckerRequestTest& t) { t.checker->packSelectedModelId.reset(); }},
    };
    for (const auto& c : packCases) {
        SetUp();
        c.breakIt(*this);
        checker->startNewPack();
        queue->runUntilIdle();
        EXPECT_THAT(recorder->pack, ElementsAre(PackRequestStatus::failed)) << c.name;
        EXPECT_TRUE(cloud->calls().empty()) << c.name;
    }
}

TEST_F(PhotoCheckerRequestTest, RepliesOfTheWrongShapeFailAndWriteNothing) {
    // Each reply is tried on both calls. With packOnly set, the defect lies in packId, which
    // training doesn't need from the reply, so training succeeds while the pack request fails.
    struct Case {
        const char* name;
        Value reply;
        bool packOnly; // acceptable for "sendTrain"
    };
    const Case cases[] = {
        {"not a dictionary", Value(Value::List{}), false},
        {"empty dictionary", Value(Value::Map{}), false},
        {"no body", Value(Value::Map{{"userId", "u1"}, {"modelId", "m1"}}), false},
        {"body not a dictionary", Value(Value::Map{{"body", "ok"}}), false},
        {"no userId", reply({{"modelId", "m1"}, {"packId", "x"}}), false},
        {"modelId not text", reply({{"userId", "u1"}, {"modelId", 7}, {"packId", "x"}}), false},
        {"no packId", reply({{"userId", "u1"}, {"modelId", "m1"}}), true},
        {"packId not text", reply({{"userId", "u1"}, {"modelId", "m1"}, {"packId", 3}}), true},
        // Identifiers that would put the documents under another user or another path.
        {"another user", reply({{"userId", "u2"}, {"modelId", "m1"}, {"packId", "x"}}), false},
        {"model id with a slash", reply({{"userId", "u1"}, {"modelId", "m1/packs/evil"}, {"packId", "x"}}),
         false},
        {"empty model id", reply({{"userId", "u1"}, {"modelId", ""}, {"packId", "x"}}), false},
    };
    for (const auto& c : cases) {
        SetUp();
        // One reply is queued under each name because both requests are started before the queue
        // is drained.
        cloud->queueReply("sendTrain", c.reply);
        cloud->queueReply("sendTrainPack", c.reply);
        checker->startTraining();
        checker->startNewPack();
        queue->runUntilIdle();
        if (c.packOnly) {
            EXPECT_THAT(recorder->train,
                        ElementsAre(TrainRequestStatus::started, TrainRequestStatus::success))
                << c.name;
        } else {
            EXPECT_THAT(recorder->train, ElementsAre(TrainRequestStatus::started, TrainRequestStatus::failed))
                << c.name;
            // Checked in this branch alone, since a training that succeeds writes its own
            // documents. An empty store here also shows that the failed pack request wrote
            // nothing.
            EXPECT_TRUE(cloud->documents().empty()) << c.name;
            EXPECT_EQ(checker->resultedModelId, "") << c.name;
        }
        EXPECT_THAT(recorder->pack, ElementsAre(PackRequestStatus::started, PackRequestStatus::failed))
            << c.name;
        // "x" is the packId given in several replies. No document may appear under it, because
        // packs are stored under the generated identifier even when training succeeds.
        EXPECT_EQ(cloud->document("userModels/u1/models/m1/packs/x"), std::nullopt);
    }
}

TEST_F(PhotoCheckerRequestTest, CallableErrorsAreLoggedAndFail) {
    kit::LogCapture log;
    // The count of 2 covers both requests below, one for training and one for the pack.
    cloud->fail("call", cloud::Error::internal("queue down"), 2);
    // Set beforehand to show that a failed call keeps the last good identifier.
    checker->resultedModelId = "earlier";
    checker->startTraining();
    checker->startNewPack();
    queue->runUntilIdle();
    EXPECT_TRUE(log.contains("Error when starting train queue: internal: queue down"));
    EXPECT_TRUE(log.contains("Error when starting new pack queue: internal: queue down"));
    EXPECT_THAT(recorder->train, ElementsAre(TrainRequestStatus::started, TrainRequestStatus::failed));
    EXPECT_THAT(recorder->pack, ElementsAre(PackRequestStatus::started, PackRequestStatus::failed));
    EXPECT_EQ(checker->resultedModelId, "earlier");
    EXPECT_TRUE(cloud->documents().empty());
}

TEST_F(PhotoCheckerRequestTest, SendTrainPackSendsFourKeysAndWritesOnlyThePackDocument) {
    // The reply's packId deliberately differs from the generated one, so the checks below can tell
    // which of the two is used. It still has to be present as text for the reply to be accepted.
    cloud->queueReply("sendTrainPack",
                      reply({{"userId", "u1"}, {"modelId", "m-old"}, {"packId", "backend-id"}}));
    checker->startNewPack();
    queue->runUntilIdle();

    const auto calls = cloud->callsNamed("sendTrainPack");
    ASSERT_EQ(calls.size(), 1u);
    const Value& data = calls[0].data;
    // A pack for an existing model carries modelId and leaves out the pictures and the user type
    // that training sends.
    ASSERT_EQ(data.asMap().size(), 4u);
    EXPECT_EQ(data["userId"], Value("u1"));
    EXPECT_EQ(data["modelId"], Value("m-old"));
    const std::string packId = data["packId"].asString();
    EXPECT_TRUE(std::regex_match(packId, uuidPattern));
    EXPECT_EQ(data["prompts"], Value(Value::List{Value::Map{{"id", "p3"},
                                                            {"prompt", "portrait of p3"},
                                                            {"negativePrompt", "blurry"},
                                                            {"seed", 33},
                                                            {"imagesPerPrompt", 5}}}));

    EXPECT_THAT(recorder->pack, ElementsAre(PackRequestStatus::started, PackRequestStatus::success));
    EXPECT_EQ(checker->resultedModelId, "m-old");
    EXPECT_EQ(checker->resultedPackId, packId) << "the generated identifier, not the reply's";
    // A single stored document proves that the model document wasn't written again along with the
    // pack.
    ASSERT_EQ(cloud->documents().size(), 1u);
    auto packDoc = cloud->document("userModels/u1/models/m-old/packs/" + packId);
    ASSERT_TRUE(packDoc);
    EXPECT_EQ((*packDoc)["totalImageCount"], Value(5));
    EXPECT_EQ((*packDoc)["promptIds"], Value(Value::List{"p3"}));
    EXPECT_EQ((*packDoc)["status"], Value(1));
}

TEST_F(PhotoCheckerRequestTest, DocumentsAreMergedSoBackendFieldsSurvive) {
    // Stands for a document already in the store: "trainedAt" is a field the checker doesn't
    // write, so it must survive, while "status" goes from 2 to 1 because the checker does write
    // it.
    cloud->putDocument("userModels/u1/models/m1", {{"status", 2}, {"trainedAt", "yesterday"}});
    cloud->queueReply("sendTrain", reply({{"userId", "u1"}, {"modelId", "m1"}}));
    checker->startTraining();
    queue->runUntilIdle();
    auto modelDoc = cloud->document("userModels/u1/models/m1");
    EXPECT_EQ((*modelDoc)["trainedAt"], Value("yesterday"));
    EXPECT_EQ((*modelDoc)["status"], Value(1));
}
