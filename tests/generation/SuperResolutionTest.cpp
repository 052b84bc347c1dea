#include "Server/generation/SuperResolution.h"
#include "Kit/Foundation/Log.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/LayersModel.h"
#include "Server/generation/Upscaler.h"
#include "TestPictures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace server;
using server::testing::bitmapOf;
using server::testing::matOf;
using server::testing::testPattern;
namespace fs = std::filesystem;

namespace {

const fs::path models = fs::path(LUMO_SOURCE_DIR) / "Resources" / "upscaler";
const fs::path fixtures = fs::path(LUMO_SOURCE_DIR) / "tests" / "generation" / "data" / "esrgan-slim";

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Bitmap readPicture(const fs::path& file) {
    cv::Mat m = cv::imread(file.string(), cv::IMREAD_COLOR);
    EXPECT_FALSE(m.empty()) << file;
    return bitmapOf(m);
}

struct TempFolder {
    fs::path path = fs::temp_directory_path() /
                    ("lumo-sr-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// A two-layer network in the same shape as the real ones: 3 → 12 channels, ×2 nearest, 12 → 3.
nlohmann::json tinyModel() {
    auto conv = [](const char* name, const char* input, int filters) {
        return nlohmann::json{{"class_name", "Conv2D"},
                              {"name", name},
                              {"config",
                               {{"filters", filters},
                                {"kernel_size", {3, 3}},
                                {"strides", {1, 1}},
                                {"padding", "same"},
                                {"activation", "linear"},
                                {"use_bias", true}}},
                              {"inbound_nodes", {{{input, 0, 0, nlohmann::json::object()}}}}};
    };
    nlohmann::json layers = {{{"class_name", "InputLayer"},
                              {"name", "LR"},
                              {"config", {{"batch_input_shape", {nullptr, nullptr, nullptr, 3}}}},
                              {"inbound_nodes", nlohmann::json::array()}},
                             conv("A", "LR", 12),
                             {{"class_name", "UpSampling2D"},
                              {"name", "UP"},
                              {"config", {{"size", {2, 2}}, {"interpolation", "nearest"}}},
                              {"inbound_nodes", {{{"A", 0, 0, nlohmann::json::object()}}}}},
                             conv("SR", "UP", 3)};
    return {{"format", "layers-model"},
            {"modelTopology",
             {{"model_config",
               {{"class_name", "Functional"},
                {"config", {{"layers", layers}, {"output_layers", {{"SR", 0, 0}}}}}}}}},
            {"weightsManifest",
             {{{"paths", {"w.bin"}},
               {"weights",
                {{{"name", "A/kernel"}, {"shape", {3, 3, 3, 12}}, {"dtype", "float32"}},
                 {{"name", "A/bias"}, {"shape", {12}}, {"dtype", "float32"}},
                 {{"name", "SR/kernel"}, {"shape", {3, 3, 12, 3}}, {"dtype", "float32"}},
                 {{"name", "SR/bias"}, {"shape", {3}}, {"dtype", "float32"}}}}}}}};
}

constexpr std::size_t tinyWeightBytes = (3 * 3 * 3 * 12 + 12 + 3 * 3 * 12 * 3 + 3) * 4;

} // namespace

TEST(SuperResolution, DamagedModelsAreRefusedWithTheirFault) {
    struct Case {
        const char* label;
        std::function<void(nlohmann::json&, std::map<std::string, std::string>&)> damage;
        const char* message;
    };
    const std::array<Case, 8> cases{{
        {"weights cut short", [](auto&, auto& files) { files["w.bin"].resize(tinyWeightBytes - 6); },
         "the weights end early"},
        {"weights with bytes to spare", [](auto&, auto& files) { files["w.bin"] += "xxxx"; },
         "where the manifest names"},
        {"weights file missing", [](auto&, auto& files) { files.clear(); }, "w.bin is missing"},
        {"weights outside the folder",
         [](auto& j, auto&) { j["weightsManifest"][0]["paths"][0] = "../w.bin"; }, "not a plain file name"},
        {"unknown layer",
         [](auto& j, auto&) {
             j["modelTopology"]["model_config"]["config"]["layers"][1]["class_name"] = "Dense";
         },
         "the layer type Dense is not supported"},
        {"kernel of another shape",
         [](auto& j, auto&) {
             j["weightsManifest"][0]["weights"][0]["shape"] = {3, 3, 12, 3};
         },
         "A: the kernel's shape does not fit the layer"},
        {"input from nowhere",
         [](auto& j, auto&) {
             j["modelTopology"]["model_config"]["config"]["layers"][1]["inbound_nodes"][0][0][0] = "SR";
         },
         "an input comes from an unknown or later layer"},
        {"quantized weights",
         [](auto& j, auto&) {
             j["weightsManifest"][0]["weights"][1]["quantization"] = {{"dtype", "float16"}};
         },
         "weights quantized as float16 are not supported"},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto json = tinyModel();
        std::map<std::string, std::string> files{{"w.bin", std::string(tinyWeightBytes, '\0')}};
        c.damage(json, files);
        try {
            (void)LayersModel::parse(json.dump(), [&](const std::string& name) -> std::optional<std::string> {
                auto found = files.find(name);
                if (found == files.end()) return std::nullopt;
                return found->second;
            });
            ADD_FAILURE() << "accepted";
        } catch (const GenerationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The undamaged model loads, and a network of another shape is refused by the runner.
    std::string weights(tinyWeightBytes, '\0');
    auto shard = [&](const std::string&) -> std::optional<std::string> { return weights; };
    auto model = LayersModel::parse(tinyModel().dump(), shard);
    EXPECT_EQ(SuperResolution(model).scale(), 2);
    // Weights quantized to bytes stand for min + q × scale.
    auto quantized = tinyModel();
    quantized["weightsManifest"][0]["weights"][1]["quantization"] = {
        {"dtype", "uint8"}, {"min", -1.0}, {"scale", 0.5}};
    std::string packed(tinyWeightBytes - 12 * 3, '\0');
    std::vector<float> bias;
    for (int q = 0; q < 12; ++q) {
        packed[3 * 3 * 3 * 12 * 4 + std::size_t(q)] = char(q);
        bias.push_back(-1.0f + 0.5f * float(q));
    }
    auto fromBytes = LayersModel::parse(
        quantized.dump(), [&](const std::string&) -> std::optional<std::string> { return packed; });
    EXPECT_EQ(fromBytes.layers()[1].bias, bias);
    auto noUpsampling = tinyModel();
    auto& layers = noUpsampling["modelTopology"]["model_config"]["config"]["layers"];
    layers[3]["inbound_nodes"][0][0][0] = "A";
    layers.erase(2);
    EXPECT_THROW(SuperResolution{LayersModel::parse(noUpsampling.dump(), shard)}, GenerationError);
}

TEST(SuperResolution, TruncatedModelFilesOnDiskGiveAClearError) {
    TempFolder folder;
    const std::string json = readFile(models / "x2" / "model.json");
    const std::string weights = readFile(models / "x2" / "group1-shard1of1.bin");
    ASSERT_FALSE(json.empty());
    struct Case {
        const char* label;
        std::size_t jsonBytes, weightBytes;
        const char* message;
    };
    const std::array<Case, 3> cases{
        {{"model.json cut in half", json.size() / 2, weights.size(), "not JSON"},
         {"weights cut short", json.size(), weights.size() - 100, "the weights end early"},
         {"weights empty", json.size(), 0, "the weights end early"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(folder.path / "model.json", std::ios::binary | std::ios::trunc)
            << json.substr(0, c.jsonBytes);
        std::ofstream(folder.path / "group1-shard1of1.bin", std::ios::binary | std::ios::trunc)
            << weights.substr(0, c.weightBytes);
        try {
            (void)SuperResolution::load(folder.path);
            ADD_FAILURE() << "accepted";
        } catch (const GenerationError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find("model.json"), std::string::npos) << message;
        }
    }
    EXPECT_THROW((void)SuperResolution::load(folder.path / "absent"), GenerationError);
}

// The package's own sample: its fixture enlarged by its ×2 model. The networks take and give 0–255;
// fed 0–1 and scaled back, the result still resembles the sample (about 50 dB), so the bar is set
// well above that.
TEST(SuperResolution, EnlargesTheKnownPictureAsTheModelsAuthorsDid) {
    auto network = SuperResolution::load(models / "x2");
    Bitmap fixture = readPicture(fixtures / "fixture.png");
    Bitmap expected = readPicture(fixtures / "result-x2.png");
    Bitmap ours = network->enlarge(fixture, {});
    ASSERT_EQ(ours.width, expected.width);
    ASSERT_EQ(ours.height, expected.height);
    EXPECT_GT(cv::PSNR(matOf(ours), matOf(expected)), 70.0);
}

TEST(SuperResolution, TilesJoinWithoutSeams) {
    auto network = SuperResolution::load(models / "x2");
    // Sides that are no multiple of the tile, so edge tiles are narrower than the others.
    Bitmap source = bitmapOf(testPattern(45, 37));
    SuperResolution::Options whole;
    whole.tile = 1000;
    Bitmap untiled = network->enlarge(source, whole);

    SuperResolution::Options tiled;
    tiled.tile = 16;
    std::vector<double> progress;
    tiled.progress = [&](double done) { progress.push_back(done); };
    Bitmap joined = network->enlarge(source, tiled);

    ASSERT_EQ(joined.width, 90);
    ASSERT_EQ(joined.height, 74);
    cv::Mat diff;
    cv::absdiff(matOf(joined), matOf(untiled), diff);
    double largest = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &largest);
    EXPECT_LE(largest, 1.0);        // the same sums, only rounded in another order
    ASSERT_EQ(progress.size(), 9u); // 3 × 3 tiles
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST(Upscaler, UsesTheNetworkAndFallsBackToLanczosSayingWhy) {
    Bitmap source = bitmapOf(testPattern(40, 24));
    SuperResolution::Options plain;
    Bitmap network = SuperResolution::load(models / "x4")->enlarge(source, plain);
    Bitmap lanczos = Upscaler::resample(source, 4);
    ASSERT_NE(network, lanczos);
    Upscaler::Options byNetwork;
    byNetwork.method = Upscaler::Method::network;
    {
        // Resampling unless the network is asked for.
        kit::LogCapture log;
        EXPECT_EQ(Upscaler::upscale(source, 4), lanczos);
        EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
    }
    {
        kit::LogCapture log;
        EXPECT_EQ(Upscaler::upscale(source, 4, byNetwork), network);
        // ×8: the ×4 network, then resampling.
        EXPECT_EQ(Upscaler::upscale(source, 8, byNetwork), Upscaler::resample(network, 2));
        (void)Upscaler::upscaleToJpeg(source, 2, 92, byNetwork);
        EXPECT_TRUE(log.contains("Upscaler: 40 x 24 enlarged x2 by the network in "))
            << ::testing::PrintToString(log.lines());
        EXPECT_FALSE(log.contains("Lanczos"));
    }
    {
        TempFolder empty;
        Upscaler::Options options = byNetwork;
        options.modelFolder = empty.path;
        kit::LogCapture log;
        EXPECT_EQ(Upscaler::upscale(source, 4, options), lanczos);
        EXPECT_TRUE(log.contains("Upscaler: no x4 network (")) << ::testing::PrintToString(log.lines());
        EXPECT_TRUE(log.contains("is missing); enlarging with Lanczos instead"));
    }
    {
        // One pixel more than the network takes: resampled, and the log says so.
        Bitmap large(2049, 512);
        kit::LogCapture log;
        Bitmap out = Upscaler::upscale(large, 2, byNetwork);
        EXPECT_EQ(out.width, 4098);
        EXPECT_TRUE(log.contains("Upscaler: 2049 x 512 is larger than the network takes"))
            << ::testing::PrintToString(log.lines());
    }
}
