/*
 * Loads a Keras network, saved as model.json with binary weight files beside it, into a flat list
 * of simple layers. Weights are read first into a map by name, then the layers are walked in file
 * order, each one checked, given its channel count and linked to its inputs by their positions in
 * the list. An input must already be in the list, so running the layers from front to back finds
 * each input computed. Whatever the loader cannot reproduce exactly is refused with a message
 * instead of being approximated.
 */
#include "Server/generation/LayersModel.h"

#include "Server/generation/GenerationError.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace server {
namespace {

// Matters for the float32 weights, which are copied byte for byte; the 16-bit quantized ones are
// put together by hand.
static_assert(std::endian::native == std::endian::little, "the weights are read as stored, little-endian");

using Json = nlohmann::json;
using Kind = LayersModel::Layer::Kind;

// Far above any super-resolution network we would run, far below what a damaged size could ask for.
constexpr std::size_t maxShardBytes = std::size_t(512) << 20;
// These two bounds are applied in readConv, before the kernel is looked up and reordered.
constexpr int maxFilters = 4096;
constexpr int maxKernel = 15;

// The kind is internal because a broken model belongs to the server, not to the caller's picture.
// Since this does not return, code after a failed check may rely on the checked condition.
[[noreturn]] void fail(const std::string& message) {
    throw GenerationError(GenerationError::Kind::internal, message);
}

// Values lie in row-major order, the last dimension of the shape running fastest, and number
// exactly the product of the shape.
struct Tensor {
    std::vector<int> shape;
    std::vector<float> values;
};

// Checks for the key first because operator[] on a const Json has undefined behaviour when the key
// is missing. The result refers into the object passed in, so that object must outlive it.
const Json& field(const Json& object, const char* key, const std::string& where) {
    if (!object.is_object() || !object.contains(key)) fail(where + " has no \"" + key + "\"");
    return object[key];
}

std::string nodeName(const Json& ref, const std::string& where) {
    // Keras writes a reference to another layer's output as [name, node index, tensor index, {…}].
    if (!ref.is_array() || ref.empty() || !ref[0].is_string())
        fail(where + ": an input is not a layer reference");
    // A missing tensor index counts as 0, the layer's sole output here.
    if (ref.size() > 2 && ref[2].is_number_integer() && ref[2].get<int>() != 0)
        fail(where + ": layers with several outputs are not supported");
    return ref[0].get<std::string>();
}

// Reads the groups one after another. Inside a group the files are joined in listed order, because
// a weight may begin in one file and end in the next, and the weights then take consecutive slices
// of the joined bytes. If a name occurs twice, the later tensor replaces the earlier one.
std::map<std::string, Tensor>
readWeights(const Json& manifest,
            const std::function<std::optional<std::string>(const std::string&)>& shard) {
    if (!manifest.is_array()) fail("\"weightsManifest\" is not a list");
    std::map<std::string, Tensor> weights;
    for (const auto& group : manifest) {
        std::string bytes;
        for (const auto& path : field(group, "paths", "a weights group")) {
            if (!path.is_string()) fail("a weights path is not text");
            auto name = path.get<std::string>();
            // Shards sit beside model.json: a name that climbs elsewhere is not ours to read.
            if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
                fail("the weights file name \"" + name + "\" is not a plain file name");
            auto data = shard(name);
            if (!data) fail("the weights file " + name + " is missing");
            // The limit applies to a group's files together, since they are held in memory as one
            // string.
            if (bytes.size() + data->size() > maxShardBytes) fail("the weights are larger than 512 MB");
            bytes += *data;
        }
        std::size_t offset = 0;
        for (const auto& entry : field(group, "weights", "a weights group")) {
            auto name = field(entry, "name", "a weight").get<std::string>();
            // For a quantized weight this names the type after unpacking; the stored type is in
            // the quantization entry.
            if (entry.value("dtype", "float32") != "float32")
                fail(name + ": only float32 weights are supported");
            // Quantized weights are stored as unsigned integers q standing for min + q * scale.
            int width = 4;
            double qMin = 0, qScale = 1;
            if (entry.contains("quantization")) {
                const auto& q = entry["quantization"];
                auto type = field(q, "dtype", name).get<std::string>();
                if (type != "uint8" && type != "uint16")
                    fail(name + ": weights quantized as " + type + " are not supported");
                width = type == "uint8" ? 1 : 2;
                qMin = field(q, "min", name).get<double>();
                qScale = field(q, "scale", name).get<double>();
            }
            Tensor t;
            std::size_t count = 1;
            // Sides are limited to 2^20 and the running product is checked after each factor
            // against 2^27 values, so the multiplication cannot overflow a 64-bit size_t. An empty
            // shape leaves a count of 1, a single number.
            for (const auto& d : field(entry, "shape", name)) {
                if (!d.is_number_integer() || d.get<long long>() < 1 || d.get<long long>() > (1 << 20))
                    fail(name + ": the shape is damaged");
                t.shape.push_back(d.get<int>());
                count *= std::size_t(d.get<int>());
                if (count > maxShardBytes / 4) fail(name + ": the shape is damaged");
            }
            std::size_t need = count * std::size_t(width);
            // Has to come before the resize and the reads, which trust the count. A float32 kernel
            // of shape [3, 3, 3, 64] has 1728 values and needs 6912 bytes, or 1728 when quantized
            // to uint8.
            if (offset + need > bytes.size())
                fail("the weights end early: " + name + " needs " + std::to_string(need) + " bytes at " +
                     std::to_string(offset) + ", the files hold " + std::to_string(bytes.size()));
            t.values.resize(count);
            const auto* at = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
            if (width == 4)
                std::memcpy(t.values.data(), at, need);
            else
                for (std::size_t i = 0; i < count; ++i) {
                    unsigned q = width == 1 ? at[i] : unsigned(at[2 * i]) | unsigned(at[2 * i + 1]) << 8;
                    // With min -1 and scale 0.0078125, a stored 128 becomes -1 + 1 = 0.
                    t.values[i] = float(qMin + double(q) * qScale);
                }
            offset += need;
            weights[name] = std::move(t);
        }
        // Leftover bytes mean that manifest and files do not belong together, in which case the
        // slices already taken may be wrong as well.
        if (offset != bytes.size())
            fail("the weights files hold " + std::to_string(bytes.size()) +
                 " bytes where the manifest names " + std::to_string(offset));
    }
    return weights;
}

// Checks a convolution's settings, then fills in its kernel, bias and channel count. The layer's
// name must be set beforehand, as the weights are found under "name/kernel" and "name/bias", and
// inputChannels must be the output count of the layer feeding it.
void readConv(LayersModel::Layer& layer, const Json& config, int inputChannels,
              std::map<std::string, Tensor>& weights) {
    const std::string& n = layer.name;
    // An absent setting passes, because Keras's default for both strides and dilation is 1.
    auto pair = [&](const char* key, int expected) {
        if (!config.contains(key)) return;
        const auto& v = config[key];
        if (!v.is_array() || v.size() != 2 || v[0] != expected || v[1] != expected)
            fail(n + ": only " + key + " " + std::to_string(expected) + " is supported");
    };
    pair("strides", 1);
    pair("dilation_rate", 1);
    if (config.value("groups", 1) != 1) fail(n + ": grouped convolutions are not supported");
    if (config.value("data_format", "channels_last") != "channels_last")
        fail(n + ": only channels_last is supported");
    int filters = field(config, "filters", n).get<int>();
    const auto& size = field(config, "kernel_size", n);
    if (!size.is_array() || size.size() != 2) fail(n + ": the kernel size is damaged");
    int kh = size[0].get<int>(), kw = size[1].get<int>();
    // Odd sides let "same" padding be equal on both sides: a kernel of 3 needs one pixel left and
    // right, a kernel of 5 needs two.
    if (filters < 1 || filters > maxFilters || kh < 1 || kw < 1 || kh > maxKernel || kw > maxKernel ||
        kh % 2 == 0 || kw % 2 == 0)
        fail(n + ": " + std::to_string(filters) + " filters of " + std::to_string(kh) + " x " +
             std::to_string(kw) + " are not supported");
    auto padding = config.value("padding", "valid");
    // A 1 x 1 kernel loses no border, so "valid" and "same" mean the same there. With a stride of
    // 1 this leaves a convolution's output as wide and high as its input.
    if (padding != "same" && !(padding == "valid" && kh == 1 && kw == 1))
        fail(n + ": padding \"" + padding + "\" is not supported");
    auto activation = config.value("activation", "linear");
    if (activation != "linear" && activation != "relu")
        fail(n + ": activation \"" + activation + "\" is not supported");

    auto kernel = weights.find(n + "/kernel");
    if (kernel == weights.end()) fail(n + ": the kernel is not among the weights");
    // Besides catching a mismatch, this guarantees that the reordering below stays within the
    // stored values, whose number is the product of these four sides.
    if (kernel->second.shape != std::vector<int>{kh, kw, inputChannels, filters})
        fail(n + ": the kernel's shape does not fit the layer");
    layer.kernelHeight = kh;
    layer.kernelWidth = kw;
    layer.channels = filters;
    // Keras keeps [row][column][input][filter]; OpenCV wants [filter][input][row][column].
    const auto& k = kernel->second.values;
    layer.kernel.resize(k.size());
    // For a 3 x 3 kernel with 3 inputs and 64 filters, the value at row 1, column 2, input 0,
    // filter 5 moves from ((1*3+2)*3+0)*64+5 = 965 to ((5*3+0)*3+1)*3+2 = 140.
    for (int y = 0; y < kh; ++y)
        for (int x = 0; x < kw; ++x)
            for (int i = 0; i < inputChannels; ++i)
                for (int o = 0; o < filters; ++o)
                    layer.kernel[((std::size_t(o) * inputChannels + i) * kh + y) * kw + x] =
                        k[((std::size_t(y) * kw + x) * inputChannels + i) * filters + o];
    // A layer without a bias keeps these zeros, so the bias has one entry per filter in both
    // cases.
    layer.bias.assign(std::size_t(filters), 0.0f);
    if (config.value("use_bias", true)) {
        auto bias = weights.find(n + "/bias");
        if (bias == weights.end()) fail(n + ": the bias is not among the weights");
        if (bias->second.shape != std::vector<int>{filters})
            fail(n + ": the bias's shape does not fit the layer");
        layer.bias = bias->second.values;
    }
}

} // namespace

// Builds the model from the JSON text and asks the callback for each weights file by name, where
// nullopt means the file is missing. It touches no files itself, which is left to load.
LayersModel LayersModel::parse(std::string_view modelJson,
                               const std::function<std::optional<std::string>(const std::string&)>& shard) {
    // Exceptions are switched off for this call, so bad syntax comes back as a discarded value.
    Json root = Json::parse(modelJson, nullptr, false);
    if (root.is_discarded() || !root.is_object()) fail("model.json is not JSON");
    // The get and value calls below throw a Json exception when a field has the wrong type, and
    // the handler at the end turns that into the same error as the explicit checks.
    try {
        if (root.contains("format") && root["format"] != "layers-model")
            fail("model.json is a " + root["format"].dump() + ", not a layers model");
        auto weights = readWeights(field(root, "weightsManifest", "model.json"), shard);
        const auto& topology = field(root, "modelTopology", "model.json");
        const auto& config = field(field(topology, "model_config", "the topology"), "config", "the model");
        const auto& list = field(config, "layers", "the model");
        if (!list.is_array() || list.empty()) fail("the model has no layers");

        LayersModel model;
        std::map<std::string, int> index;
        for (const auto& entry : list) {
            Layer layer;
            std::string alias; // a convolution's name, when its folded activation stands in for it
            layer.name = field(entry, "name", "a layer").get<std::string>();
            std::string type = field(entry, "class_name", layer.name).get<std::string>();
            const auto& c = field(entry, "config", layer.name);
            const auto& nodes = field(entry, "inbound_nodes", layer.name);
            // More than one node means the layer is applied at several places in the network,
            // while an entry in the list has a single set of inputs.
            if (nodes.size() > 1) fail(layer.name + ": shared layers are not supported");
            if (!nodes.empty())
                for (const auto& ref : nodes[0]) {
                    auto from = index.find(nodeName(ref, layer.name));
                    // Names enter the index only once their layer has been handled, so this
                    // refuses forward references and cycles, and keeps each input's position below
                    // the layer's own.
                    if (from == index.end())
                        fail(layer.name + ": an input comes from an unknown or later layer");
                    layer.inputs.push_back(from->second);
                }
            // The reference points into the layer list and is valid only until the next push_back,
            // which may move the list.
            auto in = [&](std::size_t i) -> const Layer& {
                return model.layers_[std::size_t(layer.inputs[i])];
            };
            auto inputs = [&](std::size_t wanted, bool orMore) {
                if (layer.inputs.size() < wanted || (!orMore && layer.inputs.size() != wanted))
                    fail(layer.name + ": " + std::to_string(layer.inputs.size()) + " inputs");
            };
            if (type == "InputLayer") {
                // Together with the next branch this puts the one input at position 0.
                if (!model.layers_.empty()) fail("only models with one input are supported");
                const auto& shape = field(c, "batch_input_shape", layer.name);
                // The shape is batch, height, width, channels. Only the channels are checked, so
                // the picture's size is left open.
                if (!shape.is_array() || shape.size() != 4 || shape[3] != 3)
                    fail(layer.name + ": the input must be a picture of three channels");
                layer.kind = Kind::input;
                layer.channels = 3;
            } else if (model.layers_.empty()) {
                fail("the model does not begin with its input");
            } else if (type == "Conv2D") {
                inputs(1, false);
                layer.kind = Kind::conv;
                readConv(layer, c, in(0).channels, weights);
                if (c.value("activation", "linear") == "relu") {
                    // Keras folds the activation into the layer; here it is a layer of its own.
                    alias = layer.name;
                    // The convolution is stored at once and the activation takes its place as the
                    // current layer, to be stored at the end of the loop. If "conv1" lands at 4,
                    // "conv1/relu" lands at 5.
                    int conv = int(model.layers_.size());
                    model.layers_.push_back(layer);
                    Layer relu;
                    relu.kind = Kind::relu;
                    relu.name = alias + "/relu";
                    relu.inputs = {conv};
                    relu.channels = layer.channels;
                    layer = std::move(relu);
                }
            } else if (type == "Activation" || type == "ReLU") {
                inputs(1, false);
                auto activation = type == "ReLU" ? std::string("relu") : c.value("activation", "");
                // A missing or null max_value means no upper limit; a limit such as 6 would change
                // the results and is refused.
                if (type == "ReLU" &&
                    (c.value("negative_slope", 0.0) != 0.0 || !c.value("max_value", Json()).is_null()))
                    fail(layer.name + ": only a plain ReLU is supported");
                if (activation != "relu")
                    fail(layer.name + ": activation \"" + activation + "\" is not supported");
                layer.kind = Kind::relu;
                layer.channels = in(0).channels;
            } else if (type == "Concatenate") {
                inputs(2, true);
                int axis = c.value("axis", -1);
                // In a channels-last picture of four dimensions, axis 3 and axis -1 are both the
                // channels.
                if (axis != -1 && axis != 3) fail(layer.name + ": only joining along channels is supported");
                layer.kind = Kind::concat;
                for (std::size_t i = 0; i < layer.inputs.size(); ++i)
                    layer.channels += in(i).channels;
            } else if (type == "Add") {
                inputs(2, true);
                layer.kind = Kind::add;
                layer.channels = in(0).channels;
                // Addition goes element by element, so the inputs must agree in channels, and the
                // sum keeps that count.
                for (std::size_t i = 1; i < layer.inputs.size(); ++i)
                    if (in(i).channels != layer.channels)
                        fail(layer.name + ": the inputs differ in channels");
            } else if (type == "UpSampling2D") {
                inputs(1, false);
                const auto& size = field(c, "size", layer.name);
                if (!size.is_array() || size.size() != 2 || size[0] != size[1] ||
                    !size[0].is_number_integer() || size[0].get<int>() < 1 || size[0].get<int>() > 16)
                    fail(layer.name + ": only an equal factor of 1 to 16 on both axes is supported");
                if (c.value("interpolation", "nearest") != "nearest")
                    fail(layer.name + ": only nearest-neighbour upsampling is supported");
                layer.kind = Kind::upsample;
                layer.upsampling = size[0].get<int>();
                layer.channels = in(0).channels;
            } else if (type == "MultiplyBeta") {
                // The residual scaling of the ESRGAN family's dense blocks: a custom layer that
                // multiplies by "beta" (0.2 where the file leaves it out, as the layer's own default).
                inputs(1, false);
                // The conditional yields a Json by value, and binding it to a const reference
                // keeps it alive to the end of the branch.
                const auto& beta = c.contains("beta") ? c["beta"] : Json(0.2);
                if (!beta.is_number() || !std::isfinite(beta.get<double>()))
                    fail(layer.name + ": the factor is not a number");
                layer.kind = Kind::scale;
                layer.factor = beta.get<float>();
                layer.channels = in(0).channels;
            } else if (type.starts_with("PixelShuffle")) {
                // The same family's custom depth-to-space tail, its block side in its "scale" and its
                // name: PixelShuffle2x, PixelShuffle4x, …
                inputs(1, false);
                // A missing or non-integer scale becomes 0 and falls to the range check below.
                int block = c.contains("scale") && c["scale"].is_number_integer() ? c["scale"].get<int>() : 0;
                // The number in the type must agree with the scale: PixelShuffle2x with scale 2
                // passes, PixelShuffle4x with scale 2 does not.
                if (block < 2 || block > 16 ||
                    (type != "PixelShuffle" && type != "PixelShuffle" + std::to_string(block) + "x"))
                    fail(layer.name + ": the layer type " + type + " with scale " + std::to_string(block) +
                         " is not supported");
                int from = in(0).channels;
                // Each output channel uses up block x block input channels: with a block of 2, 256
                // channels become 64, and 255 would leave a remainder.
                if (from % (block * block) != 0)
                    fail(layer.name + ": " + std::to_string(from) + " channels do not fill blocks of " +
                         std::to_string(block) + " x " + std::to_string(block));
                layer.kind = Kind::depthToSpace;
                layer.upsampling = block;
                layer.channels = from / (block * block);
            } else {
                fail(layer.name + ": the layer type " + type + " is not supported");
            }
            if (index.count(layer.name)) fail(layer.name + ": two layers of that name");
            // The size before the push_back is the position the layer is about to get.
            index[layer.name] = int(model.layers_.size());
            // Later layers name the convolution but mean its activated output, so the
            // convolution's name leads to the activation, in the example above to 5 and not 4.
            if (!alias.empty()) index[alias] = int(model.layers_.size());
            model.layers_.push_back(std::move(layer));
        }
        // The output is looked up by name, as it need not be the last layer in the list. The alias
        // applies here too, so a final convolution with relu gives its activated values.
        const auto& outputs = field(config, "output_layers", "the model");
        if (!outputs.is_array() || outputs.size() != 1) fail("only models with one output are supported");
        auto out = index.find(nodeName(outputs[0], "the output"));
        if (out == index.end()) fail("the output layer is unknown");
        model.output_ = std::size_t(out->second);
        return model;
    } catch (const Json::exception& e) {
        // Only JSON errors are caught; a GenerationError from fail passes through with its own
        // message.
        fail(std::string("model.json is damaged: ") + e.what());
    }
}

// Supplies parse with files from one folder. The callback can join names to the folder directly
// because readWeights accepts only plain file names.
LayersModel LayersModel::load(const std::filesystem::path& folder) {
    auto read = [&](const std::filesystem::path& file) -> std::optional<std::string> {
        std::error_code error;
        // The size is tested before reading, so an oversized file is refused without being loaded
        // into memory. A file that is missing or cannot be opened gives nullopt, and the message
        // for that is left to whoever asked for it.
        auto size = std::filesystem::file_size(file, error);
        if (error) return std::nullopt;
        if (size > maxShardBytes) fail(file.string() + " is larger than 512 MB");
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    auto json = read(folder / "model.json");
    if (!json) fail((folder / "model.json").string() + " is missing");
    try {
        return parse(*json, [&](const std::string& name) { return read(folder / name); });
    } catch (const GenerationError& e) {
        // Puts the model's path in front of the message, since parse does not know where its text
        // came from. The kind stays internal, as for the errors raised in parse.
        fail((folder / "model.json").string() + ": " + e.what());
    }
}

} // namespace server
