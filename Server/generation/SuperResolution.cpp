/*
 * Checks that a loaded network has the one supported ending, folds that ending into a single
 * small-grid convolution, and runs the result over a picture tile by tile. The constructor does
 * the folding once and derives the scale and margin; the object is not changed afterwards. An
 * enlarge call builds its own OpenCV network from that data, feeds it tiles with their margins,
 * and places the inner results in a band of output rows. A band is handed on when its row of tiles
 * is complete, so only one is held at a time.
 */
#include "Server/generation/SuperResolution.h"

#include "Server/generation/GenerationError.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace server {
namespace {

using Kind = LayersModel::Layer::Kind;

// The networks take and give colours as floats (0 to Options::valueRange) in red, green, blue order.

[[noreturn]] void fail(const std::string& message) {
    throw GenerationError(GenerationError::Kind::internal, message);
}

// Rounds towards minus infinity for positive b, where plain division would round towards zero:
// floorDiv(-1, 4) is -1, not 0. Offsets left of or above a pixel need this to land on the previous
// source pixel.
int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

cv::Mat blob(const std::vector<float>& values, std::vector<int> shape) {
    // OpenCV may rewrite a layer's weights while fusing layers, so each network gets its own copy.
    return cv::Mat(shape, CV_32F, const_cast<float*>(values.data())).clone();
}

} // namespace

SuperResolution::SuperResolution(LayersModel model) : model_(std::move(model)) {
    const auto& layers = model_.layers();
    const auto& last = model_.output();
    auto refuse = [] {
        fail("the network must end in nearest upsampling or depth to space followed by one convolution to "
             "three channels");
    };
    if (last.kind != Kind::conv || last.channels != 3 || last.inputs.size() != 1) refuse();
    upsample_ = std::size_t(last.inputs[0]);
    const auto& up = layers[upsample_];
    auto enlarges = [](const LayersModel::Layer& layer) {
        return layer.kind == Kind::upsample || layer.kind == Kind::depthToSpace;
    };
    if (!enlarges(up) || up.upsampling < 2) refuse();
    scale_ = up.upsampling;
    // The folding removes the enlarging layer, so no second one may exist and nothing but the last
    // convolution may read its output.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (i != upsample_ && enlarges(layers[i])) refuse();
        if (&layers[i] != &last &&
            std::count(layers[i].inputs.begin(), layers[i].inputs.end(), int(upsample_)))
            refuse();
    }

    // How far a tile's inner part reaches into the margin: the longest chain of kernel radii.
    std::vector<int> reach(layers.size(), 0);
    // One forward pass is enough because a layer's inputs come before it in the list. A layer
    // starts from its furthest-reaching input and a convolution adds its radius, so two 3 x 3
    // convolutions in a row reach 2. The last one is left out here, since its reach is counted on
    // the small grid below.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        for (int from : layers[i].inputs)
            reach[i] = std::max(reach[i], reach[std::size_t(from)]);
        if (layers[i].kind == Kind::conv && &layers[i] != &last) reach[i] += layers[i].kernelHeight / 2;
        if (layers[i].kind == Kind::conv && layers[i].kernelWidth != layers[i].kernelHeight)
            fail(layers[i].name + ": only square kernels are supported");
    }

    // Nearest upsampling by s, then a k × k convolution, equals one convolution on the small grid with
    // 3·s² outputs: enlarged pixel (s·y + py, s·x + px) reads small-grid rows y + ⌊(py + dy) / s⌋.
    // Depth to space folds the same way; there the enlarged pixel's place in its block, (py + dy) mod s,
    // picks which group of the small grid's channels it reads.
    const bool shuffle = up.kind == Kind::depthToSpace;
    const int s = scale_, h = last.kernelHeight / 2, channels = up.channels;
    const int inputs = layers[std::size_t(up.inputs[0])].channels;
    phaseInputs_ = inputs;
    // The furthest small-grid pixel that any phase reads. With s = 4 and a 3 x 3 kernel, p + d
    // runs from -1 to 4, which gives source offsets -1 to 1, hence r = 1 and a folded kernel of
    // side 3.
    int r = 0;
    for (int p = 0; p < s; ++p)
        for (int d = -h; d <= h; ++d)
            r = std::max(r, std::abs(floorDiv(p + d, s)));
    phaseKernelSide_ = 2 * r + 1;
    margin_ = reach[upsample_] + r;
    const int side = phaseKernelSide_, outputs = 3 * s * s, k = last.kernelHeight;
    phaseKernel_.assign(std::size_t(outputs) * inputs * side * side, 0.0f);
    phaseBias_.assign(std::size_t(outputs), 0.0f);
    for (int py = 0; py < s; ++py)
        for (int px = 0; px < s; ++px)
            for (int o = 0; o < 3; ++o) {
                // Outputs are ordered by phase row, phase column, then colour: with s = 2, phase
                // (1, 0) and colour 2 give output 8 of 12. The unpacking in enlarge relies on the
                // same formula.
                int out = (py * s + px) * 3 + o;
                phaseBias_[std::size_t(out)] = last.bias[std::size_t(o)];
                for (int c = 0; c < channels; ++c)
                    for (int dy = -h; dy <= h; ++dy)
                        for (int dx = -h; dx <= h; ++dx) {
                            int ly = floorDiv(py + dy, s), lx = floorDiv(px + dx, s);
                            // For depth to space, py + dy - ly * s is the place within the block
                            // and stays in 0 to s - 1 even for negative offsets: with s = 2, py =
                            // 0 and dy = -1, ly is -1 and the place is 1. Nearest upsampling reads
                            // the same channel whatever the place.
                            int from =
                                shuffle ? ((py + dy - ly * s) * s + (px + dx - lx * s)) * channels + c : c;
                            // Weights are added up because several enlarged pixels can come from
                            // one source pixel. With nearest upsampling, s = 4, a 3 x 3 kernel and
                            // phase (1, 1), all nine weights land on the centre. The index order
                            // is output, input, row, column, as OpenCV expects in a convolution
                            // blob.
                            phaseKernel_[((std::size_t(out) * inputs + from) * side + ly + r) * side + lx +
                                         r] +=
                                last.kernel[((std::size_t(o) * channels + c) * k + dy + h) * k + dx + h];
                        }
            }
}

std::shared_ptr<const SuperResolution> SuperResolution::load(const std::filesystem::path& folder) {
    try {
        return std::make_shared<const SuperResolution>(LayersModel::load(folder));
    } catch (const GenerationError& e) {
        // A message that already names the folder passes unchanged; others, such as the
        // constructor's refusals, get the folder put in front.
        if (std::string(e.what()).find(folder.string()) != std::string::npos) throw;
        fail(folder.string() + ": " + e.what());
    }
}

// The OpenCV form of the folded model. A Net keeps working state during forward, so each enlarge
// call makes its own, and one const SuperResolution can serve several threads.
struct SuperResolution::Network {
    cv::dnn::Net net;
    std::string output;

    explicit Network(const SuperResolution& sr) {
        const auto& layers = sr.model_.layers();
        const auto& last = sr.model_.output();
        std::vector<int> ids(layers.size(), -1);
        net.setInputsNames({"input"});
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const auto& layer = layers[i];
            if (i == sr.upsample_) continue;
            cv::dnn::LayerParams p;
            p.name = layer.name;
            switch (layer.kind) {
            case Kind::input:
                // OpenCV reserves layer id 0 for the network's input, so there is nothing to add;
                // `continue` moves on to the next layer.
                ids[i] = 0;
                continue;
            case Kind::conv: {
                bool phases = &layer == &last;
                int side = phases ? sr.phaseKernelSide_ : layer.kernelHeight;
                int outputs = phases ? 3 * sr.scale_ * sr.scale_ : layer.channels;
                int inputs = phases ? sr.phaseInputs_ : layers[std::size_t(layer.inputs[0])].channels;
                p.type = "Convolution";
                p.set("kernel_h", side);
                p.set("kernel_w", side);
                // Padding by half the side keeps height and width unchanged, so a result pixel
                // sits at the same place as its input pixel. The unpacking in enlarge depends on
                // that.
                p.set("pad_h", side / 2);
                p.set("pad_w", side / 2);
                p.set("stride_h", 1);
                p.set("stride_w", 1);
                p.set("num_output", outputs);
                p.set("bias_term", true);
                p.blobs = {blob(phases ? sr.phaseKernel_ : layer.kernel, {outputs, inputs, side, side}),
                           blob(phases ? sr.phaseBias_ : layer.bias, {1, outputs})};
                break;
            }
            case Kind::relu:
                p.type = "ReLU";
                break;
            case Kind::concat:
                p.type = "Concat";
                p.set("axis", 1);
                break;
            case Kind::add:
                p.type = "Eltwise";
                p.set("operation", "sum");
                break;
            case Kind::scale:
                p.type = "Power";
                p.set("scale", layer.factor);
                break;
            case Kind::upsample:
            case Kind::depthToSpace:
                break; // only the one folded above
            }
            ids[i] = net.addLayer(layer.name, p.type, p);
            for (std::size_t k = 0; k < layer.inputs.size(); ++k) {
                std::size_t from = std::size_t(layer.inputs[k]);
                // The folded convolution connects to whatever fed the enlarging layer, which was
                // never added and still has id -1.
                if (from == sr.upsample_) from = std::size_t(layers[from].inputs[0]);
                net.connect(ids[from], 0, ids[i], int(k));
            }
        }
        output = last.name;
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    }
};

void SuperResolution::enlarge(const Bitmap& source, const Band& band, const Options& options) const {
    if (source.empty()) fail("nothing to enlarge");
    Network network(*this);
    const int s = scale_, tile = std::max(16, options.tile), m = margin_;
    const float inputScale = options.valueRange / 255, outputScale = 255 / options.valueRange;
    const int width = source.width, height = source.height, outWidth = width * s;
    // Rounded up, so a remainder gets a smaller tile of its own: a width of 600 with tiles of 256
    // makes 3 columns, the last 88 wide.
    const int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    std::vector<std::uint8_t> out;
    int done = 0;
    for (int ty = 0; ty < rows; ++ty) {
        const int y0 = ty * tile, coreHeight = std::min(tile, height - y0);
        out.assign(std::size_t(coreHeight) * s * outWidth * 3, 0);
        for (int tx = 0; tx < columns; ++tx) {
            const int x0 = tx * tile, coreWidth = std::min(tile, width - x0);
            // The tile with its margin, cut where the picture ends: there the network pads as it
            // would for the whole picture.
            const int iy0 = std::max(0, y0 - m), iy1 = std::min(height, y0 + coreHeight + m);
            // The margin is cut at the picture's edge, so tiles differ in input size. For x0 = 256
            // and a margin of 20 the input starts at 236; for x0 = 0 it starts at 0.
            const int ix0 = std::max(0, x0 - m), ix1 = std::min(width, x0 + coreWidth + m);
            const int h = iy1 - iy0, w = ix1 - ix0;
            cv::Mat input({1, 3, h, w}, CV_32F);
            for (int c = 0; c < 3; ++c) {
                float* plane = input.ptr<float>(0, c);
                for (int y = 0; y < h; ++y) {
                    // Our pictures are blue, green, red; the network's first channel is red.
                    const std::uint8_t* in =
                        source.pixels.data() + (std::size_t(iy0 + y) * width + ix0) * 3 + (2 - c);
                    for (int x = 0; x < w; ++x)
                        plane[std::size_t(y) * w + x] = float(in[3 * x]) * inputScale;
                }
            }
            network.net.setInput(input);
            cv::Mat result = network.net.forward(network.output);
            // The raw pointers below rely on exactly this layout: one channel per phase and
            // colour, on the tile's own grid.
            CV_Assert(result.dims == 4 && result.size[1] == 3 * s * s && result.size[2] == h &&
                      result.size[3] == w);
            for (int y = 0; y < coreHeight; ++y)
                for (int py = 0; py < s; ++py) {
                    std::uint8_t* row =
                        out.data() + (std::size_t(y * s + py) * outWidth + std::size_t(x0) * s) * 3;
                    for (int px = 0; px < s; ++px)
                        for (int o = 0; o < 3; ++o) {
                            // Skips the margin actually present, which is 0 at the top and left
                            // edges and m further in unless the tile is narrower than that. One
                            // plane fills every s-th output pixel of every s-th row; the loops
                            // over phases fill the gaps.
                            const float* plane = result.ptr<float>(0, (py * s + px) * 3 + o) +
                                                 std::size_t(y0 - iy0 + y) * w + (x0 - ix0);
                            std::uint8_t* dst = row + px * 3 + (2 - o);
                            for (int x = 0; x < coreWidth; ++x)
                                dst[std::size_t(x) * s * 3] =
                                    cv::saturate_cast<std::uint8_t>(plane[x] * outputScale);
                        }
                }
            ++done;
            // Runs before the band is delivered, so a value of 1 arrives while the last rows are
            // still to be handed over.
            if (options.progress) options.progress(double(done) / (rows * columns));
        }
        band(y0 * s, coreHeight * s, out.data());
    }
}

Bitmap SuperResolution::enlarge(const Bitmap& source, const Options& options) const {
    Bitmap out(source.width * scale_, source.height * scale_);
    const std::size_t stride = std::size_t(out.width) * 3;
    // Bands follow each other without gaps or overlap, so copying each to its first row fills the
    // whole bitmap.
    enlarge(
        source,
        [&](int first, int rows, const std::uint8_t* pixels) {
            std::copy_n(pixels, std::size_t(rows) * stride, out.pixels.data() + std::size_t(first) * stride);
        },
        options);
    return out;
}

} // namespace server
