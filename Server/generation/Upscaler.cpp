/*
 * Enlarges pictures by a network where one is chosen and available, and otherwise by sharpening
 * followed by separable Lanczos resampling. Requests are checked first; then chooseNetwork returns
 * a shared model or null, and null leads to the resampling path. If the network's factor is
 * smaller than the requested one, resampling supplies the rest. Results become a bitmap or a JPEG
 * encoded strip by strip, so the JPEG path need not hold the whole final picture. Loaded networks
 * are the state shared between calls, kept in a cache behind a mutex.
 */
#include "Server/generation/Upscaler.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"
#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/SuperResolution.h"

#include <opencv2/imgproc.hpp>

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace server {
namespace {

using Kind = GenerationError::Kind;
// Lanczos-3 spans three source pixels on either side, hence six taps. With 14 fraction bits a
// weight of 1 is 16384, which fits 16 bits, and a sum of six products with bytes stays far below
// the 32-bit limit.
constexpr int taps = 6;
constexpr int precision = 14;

// The value at zero is returned directly because the formula would divide zero by zero there.
double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    constexpr double pi = 3.14159265358979323846;
    return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
}

// Per phase p of an output coordinate (p = x mod scale): the first source index relative to
// x / scale, and six fixed-point weights summing to 1 << precision.
struct Phases {
    std::vector<int> offset;
    std::vector<std::array<std::int16_t, taps>> weight;

    // Pixel centres are aligned, hence the two halves. For scale 2 and p = 0, f is -0.25 and its
    // floor -1, so the taps start at -3 and end at 2; the tap at 0 lies 0.25 away and gets the
    // largest weight. Since the pattern repeats every `scale` pixels, one entry per phase serves
    // the whole picture.
    explicit Phases(int scale) : offset(std::size_t(scale)), weight(std::size_t(scale)) {
        for (int p = 0; p < scale; ++p) {
            double f = (p + 0.5) / scale - 0.5; // source position relative to x / scale
            double fl = std::floor(f);
            offset[std::size_t(p)] = int(fl) - 2;
            double w[taps], sum = 0;
            for (int j = 0; j < taps; ++j)
                sum += (w[j] = lanczos3(f - fl + 2 - j));
            int total = 0, largest = 0;
            for (int j = 0; j < taps; ++j) {
                weight[std::size_t(p)][std::size_t(j)] =
                    std::int16_t(std::lround(w[j] / sum * (1 << precision)));
                total += weight[std::size_t(p)][std::size_t(j)];
                if (weight[std::size_t(p)][std::size_t(j)] > weight[std::size_t(p)][std::size_t(largest)])
                    largest = j;
            }
            // Rounding the six weights separately can leave their total slightly off 16384. The
            // largest one takes the difference, where it shows least, so that flat areas keep
            // their exact value: 200 in gives 200 out.
            weight[std::size_t(p)][std::size_t(largest)] += std::int16_t((1 << precision) - total);
        }
    }
};

// Adding half a unit before the shift rounds to nearest. The negative lobes can push a sum below 0
// or above 255 beside a sharp edge, so clamping is needed.
inline std::uint8_t clampByte(std::int32_t v) {
    v = (v + (1 << (precision - 1))) >> precision;
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The source, sharpened and widened: every source row enlarged horizontally.
class Resampler {
  public:
    Resampler(const Bitmap& source, int scale)
        : scale_(scale), phases_(scale), width_(source.width * scale), height_(source.height * scale),
          rows_(source.height), wide_(std::size_t(source.height) * std::size_t(width_) * 3) {
        cv::Mat src = asMat(source), blurred, sharpened;
        cv::GaussianBlur(src, blurred, cv::Size(), 1.0);
        // The factors add up to 1, so flat areas stay as they are while differences from the
        // surroundings grow: 120 where the blur gives 100 becomes 162 - 35 = 127.
        cv::addWeighted(src, 1.35, blurred, -0.35, 0, sharpened);
        // Two halves in parallel: the horizontal pass is a tenth of the work.
        auto half = std::async(std::launch::async, [&] { widen(sharpened, 0, rows_ / 2); });
        // The two calls write separate rows of `wide_` and only read the sharpened picture, so
        // they need no lock. The get() below waits for the other half before the local pictures go
        // away.
        widen(sharpened, rows_ / 2, rows_);
        half.get();
    }

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    // Output rows [first, last) into `out` (rows packed, width × 3 bytes each).
    void rows(int first, int last, std::uint8_t* out) const {
        const std::size_t stride = std::size_t(width_) * 3;
        for (int y = first; y < last; ++y, out += stride) {
            // With scale 4 and y = 17, p is 1, its offset is -3 and the base is 4 - 3 = 1, so rows
            // 1 to 6 are mixed around source position 3.875. Indexes past the edge repeat the
            // border row. Nothing is modified, so several threads may ask for different rows at
            // once.
            int p = y % scale_, base = y / scale_ + phases_.offset[std::size_t(p)];
            const auto& w = phases_.weight[std::size_t(p)];
            const std::uint8_t* r[taps];
            for (int j = 0; j < taps; ++j)
                r[j] = wide_.data() + std::size_t(std::clamp(base + j, 0, rows_ - 1)) * stride;
            const std::int32_t w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
            for (std::size_t i = 0; i < stride; ++i) {
                std::int32_t v =
                    w0 * r[0][i] + w1 * r[1][i] + w2 * r[2][i] + w3 * r[3][i] + w4 * r[4][i] + w5 * r[5][i];
                out[i] = clampByte(v);
            }
        }
    }

  private:
    // The same weighting as in rows(), applied along x to the three colours. Doing the axes
    // separately costs 6 + 6 taps per pixel instead of 36.
    void widen(const cv::Mat& src, int firstRow, int lastRow) {
        const int sw = src.cols;
        for (int y = firstRow; y < lastRow; ++y) {
            const std::uint8_t* in = src.ptr<std::uint8_t>(y);
            std::uint8_t* out = wide_.data() + std::size_t(y) * std::size_t(width_) * 3;
            for (int x = 0; x < width_; ++x) {
                int p = x % scale_, base = x / scale_ + phases_.offset[std::size_t(p)];
                const auto& w = phases_.weight[std::size_t(p)];
                std::int32_t b = 0, g = 0, rr = 0;
                for (int j = 0; j < taps; ++j) {
                    const std::uint8_t* px = in + 3 * std::clamp(base + j, 0, sw - 1);
                    b += w[std::size_t(j)] * px[0];
                    g += w[std::size_t(j)] * px[1];
                    rr += w[std::size_t(j)] * px[2];
                }
                out[3 * x] = clampByte(b);
                out[3 * x + 1] = clampByte(g);
                out[3 * x + 2] = clampByte(rr);
            }
        }
    }

    int scale_;
    Phases phases_;
    // `wide_` must stay declared after `width_`: members are initialised in declaration order and
    // its size is computed from the width. It holds output width by source height, so at x8 it is
    // an eighth of the result.
    int width_, height_, rows_;
    std::vector<std::uint8_t> wide_;
};

// The scale is checked first, so the products below use a known small factor. They are computed as
// std::size_t because a large source could overflow int.
void check(const Bitmap& source, int scale) {
    if (!Upscaler::isSupportedScale(scale)) throw GenerationError(Kind::badInput, "scale must be 2, 4 or 8");
    if (source.empty()) throw GenerationError(Kind::badInput, "nothing to upscale");
    std::size_t w = std::size_t(source.width) * scale, h = std::size_t(source.height) * scale;
    if (w * h > Upscaler::maxOutputPixels || w > std::size_t(Upscaler::maxOutputSide) ||
        h > std::size_t(Upscaler::maxOutputSide))
        throw GenerationError(Kind::tooLarge, "the result would be " + std::to_string(w) + " x " +
                                                  std::to_string(h) +
                                                  " pixels, more than the 8192 x 8192 allowed");
}

// libjpeg expects its error handler not to return, and the default one ends the process. Throwing
// turns the failure into an ordinary error for the caller.
struct JpegError : jpeg_error_mgr {
    static void raise(j_common_ptr info) {
        char message[JMSG_LENGTH_MAX];
        (*info->err->format_message)(info, message);
        throw GenerationError(Kind::internal, std::string("JPEG encoding failed: ") + message);
    }
};

// A JPEG written row by row into memory.
class JpegStream {
  public:
    JpegStream(int width, int height, int quality, std::string_view comment)
        : stride_(std::size_t(width) * 3) {
        info_.err = jpeg_std_error(&error_);
        // Has to follow jpeg_std_error, which fills in the default handler.
        error_.error_exit = &JpegError::raise;
        jpeg_create_compress(&info_);
        // Starting with a null buffer makes libjpeg allocate and grow the memory itself with
        // malloc, which is why the destructor calls free.
        jpeg_mem_dest(&info_, &buffer_, &size_);
        info_.image_width = JDIMENSION(width);
        info_.image_height = JDIMENSION(height);
        info_.input_components = 3;
        info_.in_color_space = JCS_EXT_BGR; // libjpeg-turbo reads our byte order directly
        // The defaults depend on the input colour space, so that is set before this call and the
        // quality after it.
        jpeg_set_defaults(&info_);
        jpeg_set_quality(&info_, std::clamp(quality, 1, 100), TRUE);
        jpeg_start_compress(&info_, TRUE);
        // A comment marker is accepted only between starting compression and the first row of
        // pixels.
        jpeg_write_marker(&info_, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          unsigned(comment.size()));
    }
    ~JpegStream() {
        jpeg_destroy_compress(&info_);
        std::free(buffer_);
    }
    // `info_` keeps pointers to `error_`, `buffer_` and `size_` inside this very object, so a copy
    // would point into the original.
    JpegStream(const JpegStream&) = delete;
    JpegStream& operator=(const JpegStream&) = delete;

    void write(const std::uint8_t* rows, int count) {
        std::vector<JSAMPROW> pointers(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            pointers[std::size_t(i)] = const_cast<std::uint8_t*>(rows) + std::size_t(i) * stride_;
        // libjpeg may take fewer rows than offered, so the rest is offered again until all are
        // written.
        for (int written = 0; written < count;)
            written +=
                int(jpeg_write_scanlines(&info_, pointers.data() + written, JDIMENSION(count - written)));
    }
    std::string finish() {
        // Flushes the encoder and sets the final buffer and size, so the bytes may be read only
        // after it. libjpeg reports an error if fewer rows were written than the height announced.
        jpeg_finish_compress(&info_);
        return std::string(reinterpret_cast<const char*>(buffer_), size_);
    }

  private:
    jpeg_compress_struct info_{};
    JpegError error_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
    std::size_t stride_;
};

// The network for `scale` from `folder`, loaded once and shared; null with the reason when it
// cannot be had (missing or damaged files). Failures are not remembered: files put in place later
// are found.
std::shared_ptr<const SuperResolution> network(const std::filesystem::path& folder, int scale,
                                               std::string& why) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const SuperResolution>> loaded;
    auto dir = (folder.empty() ? kit::Bundle::main().resourcePath() / "upscaler" : folder) /
               ("x" + std::to_string(scale));
    // Held while loading too, so callers that arrive together wait for one load instead of each
    // reading the files. The key includes the scale's folder, so x2 and x4 are cached apart.
    std::lock_guard lock(mutex);
    auto found = loaded.find(dir.string());
    if (found != loaded.end()) return found->second;
    try {
        auto model = SuperResolution::load(dir);
        // A model placed in the wrong folder is refused before it reaches the cache, since callers
        // would get a picture of the wrong size.
        if (model->scale() != scale) {
            why = dir.string() + " enlarges " + std::to_string(model->scale()) + " times, not " +
                  std::to_string(scale);
            return nullptr;
        }
        return loaded[dir.string()] = model;
    } catch (const GenerationError& e) {
        why = e.what();
        return nullptr;
    }
}

// The network when it may serve this picture; else null, logged with the reason.
std::shared_ptr<const SuperResolution> chooseNetwork(const Bitmap& source, int scale,
                                                     const Upscaler::Options& options) {
    if (options.method != Upscaler::Method::network) return nullptr;
    if (source.pixelCount() > Upscaler::maxNetworkPixels) {
        kit::log("Upscaler: " + std::to_string(source.width) + " x " + std::to_string(source.height) +
                 " is larger than the network takes (1024 x 1024 pixels); enlarging with Lanczos instead");
        return nullptr;
    }
    std::string why;
    int networkScale = Upscaler::networkScale(scale);
    auto model = network(options.modelFolder, networkScale, why);
    if (!model)
        kit::log("Upscaler: no x" + std::to_string(networkScale) + " network (" + why +
                 "); enlarging with Lanczos instead");
    return model;
}

// Passes on only the progress callback; tile size and value range keep the defaults of
// SuperResolution.
SuperResolution::Options networkOptions(const Upscaler::Options& options) {
    SuperResolution::Options o;
    o.progress = options.progress;
    return o;
}

} // namespace

std::optional<Upscaler::Method> Upscaler::parseMethod(std::string_view name) {
    if (name == "lanczos") return Method::lanczos;
    if (name == "network") return Method::network;
    return std::nullopt;
}

const char* Upscaler::methodName(Method method) {
    return method == Method::network ? "network" : "lanczos";
}

// Takes the total factor and names both steps when the network covers only part of it: x8 with an
// x4 network reads as network x4 and resampling x2.
std::string Upscaler::jpegComment(Method used, int scale) {
    const std::string factor = "x" + std::to_string(scale);
    if (used == Method::lanczos)
        return "Lumo: enlarged " + factor + " by Lanczos-3 resampling with sharpening (not AI)";
    if (networkScale(scale) == scale) return "Lumo: enlarged " + factor + " by a super-resolution network";
    return "Lumo: enlarged " + factor + " by a super-resolution network (x" +
           std::to_string(networkScale(scale)) + ") and Lanczos-3 resampling (x" +
           std::to_string(scale / networkScale(scale)) + ")";
}

std::string Upscaler::describe(Method method, const std::filesystem::path& modelFolder) {
    const std::string resampling = "Lanczos-3 with sharpening";
    if (method == Method::lanczos) return "lanczos (" + resampling + ")";
    std::string line = "network (", why;
    // Asking for the networks really loads them, so a description also fills the cache for later
    // calls with the same folder. `why` is set afresh on each failure.
    for (int scale : {2, 4}) {
        if (network(modelFolder, scale, why))
            line += "x" + std::to_string(scale) + " model loaded; ";
        else
            line += "no x" + std::to_string(scale) + " model: " + why + ", " + resampling + " instead; ";
    }
    return line + "x8 is x4 then resampling x2; pictures over 1024 x 1024 are resampled)";
}

Bitmap Upscaler::resample(const Bitmap& source, int scale) {
    check(source, scale);
    Resampler resampler(source, scale);
    Bitmap out(resampler.width(), resampler.height());
    int middle = out.height / 2;
    // Both threads read the same resampler and write separate halves of `out`. get() makes sure
    // the upper half is finished before the bitmap is returned.
    auto top = std::async(std::launch::async, [&] { resampler.rows(0, middle, out.pixels.data()); });
    resampler.rows(middle, out.height, out.pixels.data() + std::size_t(middle) * std::size_t(out.width) * 3);
    top.get();
    return out;
}

namespace {

// The comment is passed in rather than derived from `scale`, because after a network `scale` is
// only the remaining factor while the comment must state the whole one.
std::string resampleIntoJpeg(const Bitmap& source, int scale, int quality, std::string_view comment) {
    check(source, scale);
    Resampler resampler(source, scale);
    const int width = resampler.width(), height = resampler.height(), strip = 64;
    const std::size_t stride = std::size_t(width) * 3;
    JpegStream jpeg(width, height, quality, comment);

    // Resample strip n + 1 on a second thread while strip n is encoded.
    std::vector<std::uint8_t> strips[2] = {std::vector<std::uint8_t>(stride * strip),
                                           std::vector<std::uint8_t>(stride * strip)};
    auto produce = [&](int first, std::vector<std::uint8_t>& into) {
        return std::async(std::launch::async, [&, first] {
            resampler.rows(first, std::min(height, first + strip), into.data());
        });
    };
    // The two buffers take turns: strip 0 goes to the first, strip 1 to the second, strip 2 to the
    // first again. `next` is declared after the buffers and the resampler, so if encoding throws,
    // its destructor waits for the worker before they are destroyed.
    auto next = produce(0, strips[0]);
    for (int first = 0, n = 0; first < height; first += strip, ++n) {
        next.get();
        // Started only after get() has delivered the current strip. The buffer it fills was
        // encoded in the previous round, so nobody is reading it. The last strip may be shorter: a
        // height of 200 ends with 8 rows.
        if (first + strip < height) next = produce(first + strip, strips[(n + 1) % 2]);
        jpeg.write(strips[n % 2].data(), std::min(strip, height - first));
    }
    return jpeg.finish();
}

} // namespace

std::string Upscaler::resampleToJpeg(const Bitmap& source, int scale, int quality) {
    return resampleIntoJpeg(source, scale, quality, jpegComment(Method::lanczos, scale));
}

Bitmap Upscaler::upscale(const Bitmap& source, int scale) {
    return upscale(source, scale, Options{});
}

std::string Upscaler::upscaleToJpeg(const Bitmap& source, int scale, int quality) {
    return upscaleToJpeg(source, scale, quality, Options{});
}

Bitmap Upscaler::upscale(const Bitmap& source, int scale, const Options& options) {
    check(source, scale);
    auto model = chooseNetwork(source, scale, options);
    if (!model) return resample(source, scale);
    Bitmap enlarged = model->enlarge(source, networkOptions(options));
    // A x4 network asked for x8 leaves a factor of 2 to resampling, which checks its input again
    // as a request of its own.
    return model->scale() == scale ? enlarged : resample(enlarged, scale / model->scale());
}

std::string Upscaler::upscaleToJpeg(const Bitmap& source, int scale, int quality, const Options& options) {
    check(source, scale);
    auto model = chooseNetwork(source, scale, options);
    if (!model) return resampleToJpeg(source, scale, quality);
    // The clock starts after the model has been chosen, so the logged time leaves out loading it.
    auto start = std::chrono::steady_clock::now();
    std::string out;
    if (model->scale() != scale) {
        // The network's picture is held whole here because resampling needs source rows above and
        // below each strip.
        out = resampleIntoJpeg(model->enlarge(source, networkOptions(options)), scale / model->scale(),
                               quality, jpegComment(Method::network, scale));
    } else {
        JpegStream jpeg(source.width * scale, source.height * scale, quality,
                        jpegComment(Method::network, scale));
        // Bands arrive from top to bottom without gaps, just as the encoder needs them, so the
        // first-row argument can be ignored and the enlarged picture is never held whole.
        model->enlarge(
            source, [&](int, int rows, const std::uint8_t* pixels) { jpeg.write(pixels, rows); },
            networkOptions(options));
        out = jpeg.finish();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    kit::log("Upscaler: " + std::to_string(source.width) + " x " + std::to_string(source.height) +
             " enlarged x" + std::to_string(scale) + " by the network in " + took + " s");
    return out;
}

} // namespace server
