/*
 * Checks the loading of layers-model networks, the arithmetic of the runner that enlarges with
 * them, and the choice between network and resampling in Upscaler. Small models built in memory as
 * JSON plus weight bytes serve for damage and for exact arithmetic, where a slow reference made of
 * convolve and enlargePlainly gives the expected values. The models in the resource folder serve
 * for truncated files, for a known sample picture and for tile seams. In the built models the
 * weight bytes must follow the order of the manifest, since that order alone says which bytes
 * belong to which layer.
 */
#include "Server/generation/SuperResolution.h"
#include "Kit/Foundation/Log.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"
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

// Both folders start from a source path fixed at build time, so the tests do not depend on the
// working directory.
const fs::path models = fs::path(LUMO_SOURCE_DIR) / "Resources" / "upscaler";
const fs::path fixtures = fs::path(LUMO_SOURCE_DIR) / "tests" / "generation" / "data" / "esrgan-slim";

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// that itself.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// imread reports failure by an empty matrix. The check is an EXPECT because the ASSERT macros
// return without a value and so cannot stand in a function that returns a Bitmap.
Bitmap readPicture(const fs::path& file) {
    cv::Mat m = cv::imread(file.string(), cv::IMREAD_COLOR);
    EXPECT_FALSE(m.empty()) << file;
    return bitmapOf(m);
}

// A folder that lives as long as the object. The destructor removes it with its contents, also
// when an ASSERT leaves the test early. The test's name is part of the path, so different tests
// get different folders.
struct TempFolder {
    fs::path path = fs::temp_directory_path() /
                    ("lumo-sr-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// A two-layer network in the same shape as the real ones: 3 → 12 channels, ×2 nearest, 12 → 3.
nlohmann::json tinyModel() {
    // Builds a 3×3 convolution entry with stride 1 and "same" padding, which keeps the picture's
    // size. The inbound_nodes value nests three deep: calls of the layer, inputs of a call, then
    // the input's name with its indices. That is why the damage cases below reach the name through
    // [0][0][0].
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
    // Layers stand in the order they are computed, each after its input, as the loader refuses an
    // input from a later layer. The null dimensions leave batch, height and width open, so the
    // network takes pictures of any size.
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
    // One weights file holds all four arrays back to back in the order listed here. Tests address
    // them by position: 0 and 1 are the kernel and bias of A, 2 and 3 those of SR.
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

// 324 + 12 + 324 + 3 = 663 floats, which makes 2652 bytes. This must agree with the shapes in
// tinyModel, or the undamaged model would be refused as well.
constexpr std::size_t tinyWeightBytes = (3 * 3 * 3 * 12 + 12 + 3 * 3 * 12 * 3 + 3) * 4;

// A picture as the networks see it: rows × columns × channels, red first, channels last.
struct Planes {
    int height = 0, width = 0, channels = 0;
    std::vector<double> v;
    // Unlike get, this does no range check, so it is only for positions inside the picture.
    double& at(int y, int x, int c) { return v[(std::size_t(y) * width + x) * channels + c]; }
    // Reading zero beyond the border lets convolve run over edge pixels without a special case.
    double get(int y, int x, int c) const {
        if (y < 0 || x < 0 || y >= height || x >= width) return 0; // "same" padding
        return v[(std::size_t(y) * width + x) * channels + c];
    }
};

// All values start at zero, and the products are formed in size_t.
Planes sized(int height, int width, int channels) {
    return {height, width, channels, std::vector<double>(std::size_t(height) * width * channels, 0.0)};
}

// The layers computed the plain way, straight from their definitions in Keras's weight layout
// ([row][column][input][filter]), to check the runner's folded and tiled version against.
Planes convolve(const Planes& in, const std::vector<float>& kernel, const std::vector<float>& bias) {
    // The bias has one entry per filter, so its length gives the number of output channels. The
    // kernel must then hold 9 × in.channels × filters values.
    const int filters = int(bias.size());
    Planes out = sized(in.height, in.width, filters);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int o = 0; o < filters; ++o) {
                double sum = bias[std::size_t(o)];
                // The filter index runs fastest, then the input channel, then the column. With 3
                // input channels and 12 filters, dy = 0, dx = 1, c = 2 and o = 5 give ((1 × 3 + 2)
                // × 3 + 2) × 12 + 5 = 209.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        for (int c = 0; c < in.channels; ++c)
                            sum +=
                                in.get(y + dy, x + dx, c) *
                                kernel[((std::size_t(dy + 1) * 3 + dx + 1) * in.channels + c) * filters + o];
                out.at(y, x, o) = sum;
            }
    return out;
}

// Enlarges by s in one of two ways: nearest repeats a source pixel over an s × s block, while
// depth to space spreads groups of channels over that block and so leaves fewer channels.
Planes enlargePlainly(const Planes& in, int s, bool depthToSpace) {
    // For depth to space the channel count must be a multiple of s × s: 12 channels at s = 2 leave
    // 3.
    const int channels = depthToSpace ? in.channels / (s * s) : in.channels;
    Planes out = sized(in.height * s, in.width * s, channels);
    // Output pixel y = 3, x = 4 at s = 2 comes from source pixel (1, 2). With 3 output channels
    // its place in the block is 1 × 2 + 0 = 2, so channel 1 is read from source channel 2 × 3 + 1
    // = 7.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < channels; ++c)
                out.at(y, x, c) =
                    in.get(y / s, x / s, depthToSpace ? ((y % s) * s + x % s) * channels + c : c);
    return out;
}

// LR → A (3×3, 3 → 12) → B = A × beta → C = A + B → ×2 (nearest or depth to space) → SR (3×3 → 3): the
// residual scaling and pixel-shuffle tail of the larger networks of the family, small enough to compute
// by hand.
nlohmann::json scaledModel(const std::string& tail, const nlohmann::json& tailConfig, int tailChannels) {
    // Starts from the tiny model, whose layers are LR, A, UP and SR at indices 0 to 3, and changes
    // it by index. The order of the edits below therefore matters.
    auto model = tinyModel();
    auto& layers = model["modelTopology"]["model_config"]["config"]["layers"];
    auto ref = [](const char* input) {
        return nlohmann::json::array({input, 0, 0, nlohmann::json::object()});
    };
    // The nesting is spelled out with json::array because a brace list around a single json value
    // can be taken as a plain copy, which would lose a level.
    auto after = [&](const char* input) {
        return nlohmann::json::array({nlohmann::json::array({ref(input)})});
    };
    // Replaces UP while it is still at index 2. It already names C as its input, though C is
    // inserted further down.
    layers[2] = {{"class_name", tail}, {"name", "UP"}, {"config", tailConfig}, {"inbound_nodes", after("C")}};
    nlohmann::json beta = {{"class_name", "MultiplyBeta"},
                           {"name", "B"},
                           {"config", {{"name", "B"}, {"beta", 0.2}}},
                           {"inbound_nodes", after("A")}};
    // One call with two inputs, unlike the other layers, whose calls have a single input.
    nlohmann::json sum = {
        {"class_name", "Add"},
        {"name", "C"},
        {"config", nlohmann::json::object()},
        {"inbound_nodes", {{{"A", 0, 0, nlohmann::json::object()}, {"B", 0, 0, nlohmann::json::object()}}}}};
    // Inserting B at 2 and then C at 3 gives LR, A, B, C, UP, SR, so each layer still follows its
    // inputs.
    layers.insert(layers.begin() + 2, beta);
    layers.insert(layers.begin() + 3, sum);
    // Entry 2 is the kernel of SR, whose input channels depend on the tail: 12 after nearest
    // upsampling, 3 after depth to space. The weight bytes passed to the loader must shrink with
    // it.
    model["weightsManifest"][0]["weights"][2]["shape"] = {3, 3, tailChannels, 3};
    return model;
}

} // namespace

TEST(SuperResolution, DamagedModelsAreRefusedWithTheirFault) {
    struct Case {
        const char* label;
        // Receives the model's JSON and its weight files by name, both sound, and spoils one thing
        // before they are parsed.
        std::function<void(nlohmann::json&, std::map<std::string, std::string>&)> damage;
        const char* message;
    };
    // The expected messages are fragments. Cutting 6 bytes leaves 2646, which ends in the middle
    // of a float, while the four added bytes are exactly one float too many, so neither case
    // depends on the other's kind of error.
    const std::array<Case, 10> cases{{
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
             // This shape also holds 324 values, so the byte count still adds up and only the
             // comparison with the layer's 3 inputs and 12 filters can find the fault.
             j["weightsManifest"][0]["weights"][0]["shape"] = {3, 3, 12, 3};
         },
         "A: the kernel's shape does not fit the layer"},
        {"input from nowhere",
         [](auto& j, auto&) {
             // SR exists, but it comes after A in the list, so its output is not there yet when A
             // is computed.
             j["modelTopology"]["model_config"]["config"]["layers"][1]["inbound_nodes"][0][0][0] = "SR";
         },
         "an input comes from an unknown or later layer"},
        {"quantized weights",
         [](auto& j, auto&) {
             j["weightsManifest"][0]["weights"][1]["quantization"] = {{"dtype", "float16"}};
         },
         "weights quantized as float16 are not supported"},
        {"depth to space of channels that fill no block",
         [](auto& j, auto&) {
             auto& up = j["modelTopology"]["model_config"]["config"]["layers"][2];
             // Blocks of 3 × 3 need a multiple of 9 channels, and A delivers 12.
             up["class_name"] = "PixelShuffle3x";
             up["config"] = {{"scale", 3}};
         },
         "UP: 12 channels do not fill blocks of 3 x 3"},
        {"depth to space whose name and scale disagree",
         [](auto& j, auto&) {
             auto& up = j["modelTopology"]["model_config"]["config"]["layers"][2];
             // The scale of 2 would suit the 12 channels, so the refusal has to come from its
             // conflict with the class name.
             up["class_name"] = "PixelShuffle4x";
             up["config"] = {{"scale", 2}};
         },
         "the layer type PixelShuffle4x with scale 2 is not supported"},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto json = tinyModel();
        // Zeros are enough for the weights, because these cases test loading and compute no
        // picture.
        std::map<std::string, std::string> files{{"w.bin", std::string(tinyWeightBytes, '\0')}};
        c.damage(json, files);
        try {
            (void)LayersModel::parse(json.dump(), [&](const std::string& name) -> std::optional<std::string> {
                auto found = files.find(name);
                // An empty optional is how the callback tells the loader that a file does not
                // exist.
                if (found == files.end()) return std::nullopt;
                return found->second;
            });
            // Reached only when parse accepts the model. ADD_FAILURE records that and lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const GenerationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The undamaged model loads, and a network of another shape is refused by the runner.
    std::string weights(tinyWeightBytes, '\0');
    // Answers any file name with the same bytes. It holds weights by reference, so that string has
    // to outlive the parse calls that use it, down to the end of the test.
    auto shard = [&](const std::string&) -> std::optional<std::string> { return weights; };
    auto model = LayersModel::parse(tinyModel().dump(), shard);
    EXPECT_EQ(SuperResolution(model).scale(), 2);
    // Weights quantized to bytes stand for min + q × scale.
    auto quantized = tinyModel();
    // Entry 1 is the bias of A, with 12 values. The other three arrays stay plain floats, so one
    // file mixes both forms.
    quantized["weightsManifest"][0]["weights"][1]["quantization"] = {
        {"dtype", "uint8"}, {"min", -1.0}, {"scale", 0.5}};
    // Each of the 12 bias values now takes one byte where it took four, so the file shrinks by 36
    // bytes to 2616.
    std::string packed(tinyWeightBytes - 12 * 3, '\0');
    std::vector<float> bias;
    for (int q = 0; q < 12; ++q) {
        // The bias starts after the kernel of A, which is 324 floats or 1296 bytes long. The
        // stored byte 3, for example, must load as -1 + 3 × 0.5 = 0.5.
        packed[3 * 3 * 3 * 12 * 4 + std::size_t(q)] = char(q);
        bias.push_back(-1.0f + 0.5f * float(q));
    }
    auto fromBytes = LayersModel::parse(
        quantized.dump(), [&](const std::string&) -> std::optional<std::string> { return packed; });
    EXPECT_EQ(fromBytes.layers()[1].bias, bias);
    auto noUpsampling = tinyModel();
    auto& layers = noUpsampling["modelTopology"]["model_config"]["config"]["layers"];
    // SR is joined to A before UP is erased, so no input is left dangling. A has 12 channels like
    // UP, so the kernel of SR still fits, and what the network lacks is an enlarging layer.
    layers[3]["inbound_nodes"][0][0][0] = "A";
    layers.erase(2);
    EXPECT_THROW(SuperResolution{LayersModel::parse(noUpsampling.dump(), shard)}, GenerationError);
}

// Both tails the runner folds into one convolution on the small grid, against the layers computed
// plainly, whole and in tiles smaller than the picture (so margins and edges count).
TEST(SuperResolution, ResidualScalingAndBothEnlargingTailsComputeAsTheirDefinitions) {
    struct Case {
        const char* label;
        nlohmann::json model;
        bool depthToSpace;
    };
    const std::array<Case, 2> cases{{
        {"nearest upsampling",
         scaledModel("UpSampling2D", {{"size", {2, 2}}, {"interpolation", "nearest"}}, 12), false},
        {"depth to space", scaledModel("PixelShuffle2x", {{"name", "UP"}, {"scale", 2}}, 3), true},
    }};
    // Neither side is a multiple of 16, so the small tile size used below leaves narrower tiles at
    // the right and bottom: 37 = 16 + 16 + 5 and 29 = 16 + 13.
    const cv::Mat picture = testPattern(37, 29);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Weights that keep the result mostly inside 0–1 (the colour range of these networks) with
        // every sign and size represented, so a wrong order of kernel entries or channels shows.
        const int tailChannels = c.depthToSpace ? 3 : 12;
        std::vector<float> a(3 * 3 * 3 * 12), aBias(12), sr(std::size_t(3 * 3 * tailChannels * 3)), srBias(3);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = float(std::sin(double(i) * 1.7) * 0.15);
        for (std::size_t i = 0; i < aBias.size(); ++i)
            aBias[i] = float(std::cos(double(i)) * 0.1);
        for (std::size_t i = 0; i < sr.size(); ++i)
            sr[i] = float(std::sin(double(i) * 2.3 + 1) * 0.12);
        // Biases near the middle of 0 to 1 centre the output, so most values stay clear of
        // clipping.
        srBias = {0.5f, 0.4f, 0.45f};
        std::string bytes;
        // Appended in the order of the manifest: kernel and bias of A, then kernel and bias of SR.
        // Another order would load without complaint if the sizes still added up, but with the
        // wrong numbers.
        for (const auto* values : {&a, &aBias, &sr, &srBias})
            bytes.append(reinterpret_cast<const char*>(values->data()), values->size() * sizeof(float));
        auto model = LayersModel::parse(
            c.model.dump(), [&](const std::string&) -> std::optional<std::string> { return bytes; });
        SuperResolution network(model);
        ASSERT_EQ(network.scale(), 2);

        Planes in = sized(picture.rows, picture.cols, 3);
        // OpenCV keeps blue first and the networks take red first, hence 2 - ch. The division
        // brings bytes into 0 to 1, to match the valueRange set below.
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    in.at(y, x, ch) = picture.at<cv::Vec3b>(y, x)[2 - ch] / 255.0;
        // The reference follows the layers one by one: convolution, residual sum, enlargement on
        // the full grid, second convolution.
        Planes features = convolve(in, a, aBias);
        for (auto& v : features.v)
            v *= 1.2; // A + 0.2·A
        Planes expected = convolve(enlargePlainly(features, 2, c.depthToSpace), sr, srBias);

        // 1000 exceeds both sides, so the picture is computed in one piece. 16 splits it into 3 ×
        // 2 tiles, whose inner borders must not show.
        for (int tile : {1000, 16}) {
            SuperResolution::Options options;
            options.valueRange = 1;
            options.tile = tile;
            Bitmap enlarged = network.enlarge(bitmapOf(picture), options);
            cv::Mat ours = matOf(enlarged);
            ASSERT_EQ(ours.cols, 74);
            ASSERT_EQ(ours.rows, 58);
            double largest = 0;
            int clipped = 0;
            for (int y = 0; y < ours.rows; ++y)
                for (int x = 0; x < ours.cols; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        // The reference is not clipped while the enlarged picture holds bytes, so
                        // the wanted value is clamped before the comparison. Values outside 0 to
                        // 255 are counted, because clamping could hide an error in them.
                        double want = expected.get(y, x, ch) * 255;
                        clipped += want < 0 || want > 255;
                        largest = std::max(largest, std::abs(ours.at<cv::Vec3b>(y, x)[2 - ch] -
                                                             std::clamp(want, 0.0, 255.0)));
                    }
            // One step of 255 is allowed for rounding to bytes.
            EXPECT_LE(largest, 1.0) << "tile " << tile;
            // The limit is 74 × 58 / 10 = 429, while clipped counts single channels, of which
            // there are 12876. So about 3 percent may be clipped.
            EXPECT_LT(clipped, ours.rows * ours.cols / 10); // the comparison is mostly of unclipped values
        }
    }
}

TEST(SuperResolution, TruncatedModelFilesOnDiskGiveAClearError) {
    TempFolder folder;
    const std::string json = readFile(models / "x2" / "model.json");
    const std::string weights = readFile(models / "x2" / "group1-shard1of1.bin");
    ASSERT_FALSE(json.empty());
    struct Case {
        const char* label;
        // How many bytes of each file are kept. The full size leaves a file whole, so each case
        // damages just one of the two.
        std::size_t jsonBytes, weightBytes;
        const char* message;
    };
    const std::array<Case, 3> cases{
        {{"model.json cut in half", json.size() / 2, weights.size(), "not JSON"},
         {"weights cut short", json.size(), weights.size() - 100, "the weights end early"},
         {"weights empty", json.size(), 0, "the weights end early"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The unnamed stream is closed at the end of the statement, so the bytes are on disk
        // before load reads them. Truncating removes what the case before wrote.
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
            // The message must also name the model file, so that a reader of the error knows which
            // model is damaged.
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
    // Default options are used, so the value range and tile size are those a caller gets without
    // asking.
    Bitmap ours = network->enlarge(fixture, {});
    ASSERT_EQ(ours.width, expected.width);
    ASSERT_EQ(ours.height, expected.height);
    // 70 dB means a mean squared error below 255² / 10⁷, about 0.0065. If errors are single steps,
    // fewer than one channel value in 150 may differ.
    EXPECT_GT(cv::PSNR(matOf(ours), matOf(expected)), 70.0);
}

TEST(SuperResolution, TilesJoinWithoutSeams) {
    auto network = SuperResolution::load(models / "x2");
    // Sides that are no multiple of the tile, so edge tiles are narrower than the others.
    Bitmap source = bitmapOf(testPattern(45, 37));
    SuperResolution::Options whole;
    // Larger than both sides, so this picture has no inner borders and serves as the reference.
    whole.tile = 1000;
    Bitmap untiled = network->enlarge(source, whole);

    SuperResolution::Options tiled;
    tiled.tile = 16;
    std::vector<double> progress;
    // Collects the reported fractions so that their number, order and end can be checked
    // afterwards.
    tiled.progress = [&](double done) { progress.push_back(done); };
    Bitmap joined = network->enlarge(source, tiled);

    ASSERT_EQ(joined.width, 90);
    ASSERT_EQ(joined.height, 74);
    cv::Mat diff;
    cv::absdiff(matOf(joined), matOf(untiled), diff);
    double largest = 0;
    // reshape(1) lays the three colour channels out as one, so the maximum covers all of them.
    cv::minMaxLoc(diff.reshape(1), nullptr, &largest);
    EXPECT_LE(largest, 1.0);        // the same sums, only rounded in another order
    // Tiles are counted on the source: 45 = 16 + 16 + 13 and 37 = 16 + 16 + 5, with one report for
    // each tile.
    ASSERT_EQ(progress.size(), 9u); // 3 × 3 tiles
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST(Upscaler, UsesTheNetworkAndFallsBackToLanczosSayingWhy) {
    Bitmap source = bitmapOf(testPattern(40, 24));
    SuperResolution::Options plain;
    // The two reference pictures are made directly by the network and by the resampler, without
    // going through upscale.
    Bitmap network = SuperResolution::load(models / "x4")->enlarge(source, plain);
    Bitmap lanczos = Upscaler::resample(source, 4);
    // If both gave the same picture, the comparisons below could not tell which way was taken, so
    // the test stops here.
    ASSERT_NE(network, lanczos);
    Upscaler::Options byNetwork;
    byNetwork.method = Upscaler::Method::network;
    {
        // Resampling unless the network is asked for.
        kit::LogCapture log;
        // With default options the result is the resampled picture and nothing is logged, since no
        // fallback took place.
        EXPECT_EQ(Upscaler::upscale(source, 4), lanczos);
        EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
    }
    {
        kit::LogCapture log;
        EXPECT_EQ(Upscaler::upscale(source, 4, byNetwork), network);
        // ×8: the ×4 network, then resampling.
        EXPECT_EQ(Upscaler::upscale(source, 8, byNetwork), Upscaler::resample(network, 2));
        // The comment stored in the JPEG has to name the method used, and for ×8 both steps with
        // their factors.
        EXPECT_EQ(ImageCodec::jpegComment(Upscaler::upscaleToJpeg(source, 2, 92, byNetwork)),
                  "Lumo: enlarged x2 by a super-resolution network");
        EXPECT_EQ(ImageCodec::jpegComment(Upscaler::upscaleToJpeg(source, 8, 92, byNetwork)),
                  "Lumo: enlarged x8 by a super-resolution network (x4) and Lanczos-3 resampling (x2)");
        EXPECT_TRUE(log.contains("Upscaler: 40 x 24 enlarged x2 by the network in "))
            << ::testing::PrintToString(log.lines());
        // Resampling as the planned second step of ×8 is not a fallback and must not be logged as
        // one.
        EXPECT_FALSE(log.contains("Lanczos"));
    }
    {
        // An existing folder without a model makes the network unavailable. Only the folder
        // differs from the options that worked above.
        TempFolder empty;
        Upscaler::Options options = byNetwork;
        options.modelFolder = empty.path;
        kit::LogCapture log;
        EXPECT_EQ(Upscaler::upscale(source, 4, options), lanczos);
        // The picture says which enlarger made it: here resampling, though the network was asked for.
        EXPECT_EQ(ImageCodec::jpegComment(Upscaler::upscaleToJpeg(source, 4, 92, options)),
                  "Lumo: enlarged x4 by Lanczos-3 resampling with sharpening (not AI)");
        // The log line is checked in two pieces, which leaves the reason between them open.
        EXPECT_TRUE(log.contains("Upscaler: no x4 network (")) << ::testing::PrintToString(log.lines());
        EXPECT_TRUE(log.contains("is missing); enlarging with Lanczos instead"));
    }
    {
        // One pixel more than the network takes: resampled, and the log says so.
        Bitmap large(2049, 512);
        kit::LogCapture log;
        Bitmap out = Upscaler::upscale(large, 2, byNetwork);
        // 2 × 2049 = 4098: a source too large for the network is still enlarged in full.
        EXPECT_EQ(out.width, 4098);
        EXPECT_TRUE(log.contains("Upscaler: 2049 x 512 is larger than the network takes"))
            << ::testing::PrintToString(log.lines());
    }
}
