#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A Keras functional model saved as a TF.js layers model: model.json (the topology and a manifest
// of the weights) beside binary shards of little-endian float32 values. Only what convolutional
// super-resolution networks are made of is understood; any other layer or setting is refused by
// name, so a model we cannot run faithfully never runs at all.
class LayersModel {
  public:
    struct Layer {
        enum class Kind { input, conv, relu, concat, add, upsample, scale, depthToSpace };
        Kind kind = Kind::input;
        std::string name;
        std::vector<int> inputs; // indices of earlier layers
        int channels = 0;        // what the layer puts out
        // Convolutions: stride 1, no dilation; "same" padding for odd kernels, none for 1 × 1.
        int kernelHeight = 0, kernelWidth = 0;
        std::vector<float> kernel; // [filters][input channels][kernel rows][kernel columns]
        std::vector<float> bias;   // [filters]; zeros when the layer has none
        // Upsample: the nearest-neighbour factor (same on both axes). Depth to space: the block side;
        // channel (i·block + j)·channels + c goes to row i, column j of each block (as TensorFlow's
        // depth_to_space in NHWC), so the layer puts out channels ÷ block² channels.
        int upsampling = 1;
        float factor = 1; // what a scale layer multiplies by
    };

    // Reads folder/model.json and the shards it names (plain file names in the same folder).
    // Throws GenerationError (internal) naming the file and the fault: missing, damaged, truncated,
    // or a layer this loader does not know.
    [[nodiscard]] static LayersModel load(const std::filesystem::path& folder);
    // The same from memory: `shard` returns a shard's bytes by its manifest name, nullopt when absent.
    [[nodiscard]] static LayersModel
    parse(std::string_view modelJson,
          const std::function<std::optional<std::string>(const std::string&)>& shard);

    [[nodiscard]] const std::vector<Layer>& layers() const { return layers_; }
    // Every layer's inputs come before it; the input layer is the first.
    [[nodiscard]] const Layer& output() const { return layers_[output_]; }
    [[nodiscard]] std::size_t outputIndex() const { return output_; }

  private:
    std::vector<Layer> layers_;
    std::size_t output_ = 0;
};

} // namespace server
