#pragma once

#include "Server/generation/Bitmap.h"
#include "Server/generation/LayersModel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace server {

// A learned enlarger: a convolutional network (a LayersModel ending in nearest upsampling or depth to
// space and one convolution to three channels) run on the CPU through OpenCV's DNN module, on all cores.
//
// The picture goes through in tiles with a margin as wide as the network's reach, so memory stays
// bounded whatever the size and the seams are invisible: a tile's inner part comes out as it
// would from the whole picture. The final upsampling and convolution run as one convolution on the
// small grid whose outputs are the enlarged pixels' phases (the same sums in another order), so no
// tile ever holds the wide feature maps at the enlarged size.
class SuperResolution {
  public:
    // Inner tile side in source pixels: large enough that the margins cost little, small enough
    // that a tile's feature maps stay in the tens of megabytes.
    static constexpr int defaultTile = 256;

    struct Options {
        int tile = defaultTile;
        // The colour values the network takes and gives run from 0 to this: 255 for the models we
        // ship, 1 for some others (the benchmark measures those too).
        float valueRange = 255;
        // Fraction done (0 to 1) after each tile, on the calling thread.
        std::function<void(double)> progress;
    };
    // Output rows handed over top to bottom: the first row, the number of rows and the pixels
    // (blue, green, red; width × scale × 3 bytes a row), valid during the call only.
    using Band = std::function<void(int firstRow, int rows, const std::uint8_t* pixels)>;

    // Throws GenerationError (internal) when the model is not one this runner understands.
    explicit SuperResolution(LayersModel model);
    // The model in a folder (model.json and its weights); throws GenerationError like LayersModel::load.
    [[nodiscard]] static std::shared_ptr<const SuperResolution> load(const std::filesystem::path& folder);

    [[nodiscard]] int scale() const { return scale_; }
    // Source pixels of context a tile needs on each side for its inner part to come out exact.
    [[nodiscard]] int margin() const { return margin_; }

    void enlarge(const Bitmap& source, const Band& band, const Options& options) const;
    [[nodiscard]] Bitmap enlarge(const Bitmap& source, const Options& options) const;

  private:
    struct Network;
    LayersModel model_;
    int scale_ = 1;
    int margin_ = 0;
    std::size_t upsample_ = 0; // index of the upsampling layer, folded into the last convolution
    // The last convolution rewritten for the small grid: one output per phase and colour.
    std::vector<float> phaseKernel_, phaseBias_;
    int phaseKernelSide_ = 0;
    int phaseInputs_ = 0; // channels the folded convolution reads on the small grid
};

} // namespace server
