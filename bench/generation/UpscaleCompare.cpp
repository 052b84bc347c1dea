// The learned enlarger against resampling, side by side in one run.
//
// quality [--models DIR] [--range 255|1] [--reduce area|bicubic] [--scales 24] SHEET.png PHOTO...:
//   each photograph (reduced to at most 1024 pixels a side, the size the app makes) is reduced ×2
//   and ×4 (area averaging, or an antialiased bicubic kernel) and enlarged back by bicubic, today's
//   Lanczos with sharpening (the fallback) and the network; PSNR of the luma (BT.601, a border of
//   `scale` pixels left out) and SSIM against the photograph, per photo and on average. SHEET.png
//   gets crops of the first photographs at ×4, magnified three times: original, bicubic, Lanczos,
//   network.
//   --models: x2/ and x4/ from another folder (another TF.js layers model of the same shape), with
//   --range the colour values it takes and gives (0 to 255, ours, or 0 to 1). --scales 4: only ×4
//   (the larger networks take minutes a factor).
// sample MODEL_DIR FIXTURE.png RESULT.png: a package's fixture enlarged by its model, against the
//   package's own result, with colours as 0–255 and as 0–1 (which range the model expects).
// speed [--models DIR] [--range 255|1] METHOD SCALE SIDE [PHOTO]: one enlargement of a SIDE × SIDE
//   picture into a JPEG by `network` (ours, or the weights in DIR) or `lanczos`, its wall and CPU
//   time and the process's peak memory. One process per run, so the peaks are each method's own;
//   bench/generation/upscale-compare.sh runs the set.
#include "Kit/Foundation/Bundle.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/SuperResolution.h"
#include "Server/generation/Upscaler.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace server;
namespace fs = std::filesystem;

namespace {

Bitmap toBitmap(const cv::Mat& m) {
    Bitmap b(m.cols, m.rows);
    m.copyTo(cv::Mat(b.height, b.width, CV_8UC3, b.pixels.data()));
    return b;
}

cv::Mat toMat(const Bitmap& b) {
    return cv::Mat(b.height, b.width, CV_8UC3, const_cast<std::uint8_t*>(b.pixels.data())).clone();
}

cv::Mat luma(const cv::Mat& bgr) {
    cv::Mat f, y;
    bgr.convertTo(f, CV_64FC3, 1.0 / 255);
    cv::transform(f, y, cv::Matx13d(24.966, 128.553, 65.481));
    return y + 16.0;
}

double psnr(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d = a - b;
    double mse = cv::mean(d.mul(d))[0];
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-10));
}

double ssim(const cv::Mat& x, const cv::Mat& y) {
    const double c1 = 6.5025, c2 = 58.5225; // (0.01·255)², (0.03·255)²
    auto blur = [](const cv::Mat& m) {
        cv::Mat out;
        cv::GaussianBlur(m, out, cv::Size(11, 11), 1.5);
        return out;
    };
    cv::Mat mx = blur(x), my = blur(y);
    cv::Mat sxx = blur(x.mul(x)) - mx.mul(mx), syy = blur(y.mul(y)) - my.mul(my),
            sxy = blur(x.mul(y)) - mx.mul(my);
    cv::Mat num = (2 * mx.mul(my) + c1).mul(2 * sxy + c2);
    cv::Mat den = (mx.mul(mx) + my.mul(my) + c1).mul(sxx + syy + c2);
    cv::Mat map;
    cv::divide(num, den, map);
    return cv::mean(map)[0];
}

struct Score {
    double psnr = 0, ssim = 0;
};

Score score(const cv::Mat& reference, const cv::Mat& candidate, int border) {
    cv::Rect inner(border, border, reference.cols - 2 * border, reference.rows - 2 * border);
    cv::Mat a = luma(reference(inner)), b = luma(candidate(inner));
    return {psnr(a, b), ssim(a, b)};
}

// Reduction by a whole factor with a bicubic kernel widened by the factor (antialiased), as the
// classic super-resolution test sets are made; borders repeat the edge pixel.
cv::Mat reduceBicubic(const cv::Mat& source, int s) {
    auto cubic = [](double x) {
        x = std::fabs(x);
        if (x <= 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
        if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
        return 0.0;
    };
    const double centre = (s - 1) / 2.0; // output pixel i sits at s·i + centre
    std::vector<int> offsets;
    std::vector<double> weights;
    double total = 0;
    for (int t = int(std::floor(centre - 2 * s)); t <= int(std::ceil(centre + 2 * s)); ++t) {
        double w = cubic((t - centre) / s);
        if (w == 0) continue;
        offsets.push_back(t);
        weights.push_back(w);
        total += w;
    }
    for (auto& w : weights)
        w /= total;
    cv::Mat f;
    source.convertTo(f, CV_64FC3);
    auto pass = [&](const cv::Mat& in, bool horizontal) {
        cv::Mat out(horizontal ? in.rows : in.rows / s, horizontal ? in.cols / s : in.cols, CV_64FC3);
        for (int y = 0; y < out.rows; ++y)
            for (int x = 0; x < out.cols; ++x) {
                cv::Vec3d sum(0, 0, 0);
                for (std::size_t k = 0; k < offsets.size(); ++k) {
                    int at = (horizontal ? x : y) * s + offsets[k];
                    at = std::clamp(at, 0, (horizontal ? in.cols : in.rows) - 1);
                    sum += weights[k] * (horizontal ? in.at<cv::Vec3d>(y, at) : in.at<cv::Vec3d>(at, x));
                }
                out.at<cv::Vec3d>(y, x) = sum;
            }
        return out;
    };
    cv::Mat reduced;
    pass(pass(f, true), false).convertTo(reduced, CV_8UC3);
    return reduced;
}

cv::Mat loadPhoto(const std::string& file, int scaleMultiple) {
    cv::Mat m = cv::imread(file, cv::IMREAD_COLOR);
    if (m.empty()) return m;
    double f = std::min(1.0, 1024.0 / std::max(m.cols, m.rows));
    if (f < 1) cv::resize(m, m, cv::Size(), f, f, cv::INTER_AREA);
    // A whole number of source pixels at every factor.
    return m(cv::Rect(0, 0, m.cols / scaleMultiple * scaleMultiple, m.rows / scaleMultiple * scaleMultiple))
        .clone();
}

// A wallpaper's folder name (its files are all called 2560x1600.jpg), else the file's own.
std::string photoName(const fs::path& file) {
    for (auto p = file.parent_path(); p.has_parent_path() && p != p.parent_path(); p = p.parent_path())
        if (p.parent_path().filename() == "wallpapers") return p.filename().string();
    return file.stem().string();
}

fs::path modelFolder(int scale) {
    return kit::Bundle::main().resourcePath() / "upscaler" / ("x" + std::to_string(scale));
}

cv::Mat label(cv::Mat tile, const std::string& text) {
    cv::rectangle(tile, cv::Rect(0, 0, tile.cols, 22), cv::Scalar(0, 0, 0), cv::FILLED);
    cv::putText(tile, text, {6, 16}, cv::FONT_HERSHEY_SIMPLEX, 0.5, cv::Scalar(255, 255, 255), 1,
                cv::LINE_AA);
    return tile;
}

int quality(const std::string& sheetFile, const std::vector<std::string>& photos, const fs::path& models,
            bool bicubicReduction, float valueRange, const std::vector<int>& scales) {
    const char* names[] = {"bicubic", "lanczos+sharpen", "network"};
    constexpr int crops = 5, cropSide = 96, magnify = 3;
    std::vector<cv::Mat> sheetRows;
    int exitCode = 0;
    for (int scale : scales) {
        auto network = SuperResolution::load(models.empty() ? modelFolder(scale)
                                                            : models / ("x" + std::to_string(scale)));
        std::printf("\nx%d                         PSNR(Y) dB                        SSIM(Y)\n", scale);
        std::printf("%-24s %9s %9s %9s   %7s %7s %7s  network-lanczos\n", "photo", "bicubic", "lanczos",
                    "network", "bicubic", "lanczos", "network");
        double sum[3][2] = {}, worst = 1e9;
        int count = 0;
        for (const auto& file : photos) {
            cv::Mat original = loadPhoto(file, 4);
            if (original.empty()) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                continue;
            }
            cv::Mat small;
            if (bicubicReduction)
                small = reduceBicubic(original, scale);
            else
                cv::resize(original, small, cv::Size(original.cols / scale, original.rows / scale), 0, 0,
                           cv::INTER_AREA);
            cv::Mat results[3];
            cv::resize(small, results[0], original.size(), 0, 0, cv::INTER_CUBIC);
            results[1] = toMat(Upscaler::resample(toBitmap(small), scale));
            SuperResolution::Options how;
            how.valueRange = valueRange;
            results[2] = toMat(network->enlarge(toBitmap(small), how));
            Score scores[3];
            for (int m = 0; m < 3; ++m) {
                scores[m] = score(original, results[m], scale);
                sum[m][0] += scores[m].psnr;
                sum[m][1] += scores[m].ssim;
            }
            double gain = scores[2].psnr - scores[1].psnr;
            worst = std::min(worst, gain);
            ++count;
            std::printf("%-24s %9.2f %9.2f %9.2f   %7.4f %7.4f %7.4f  %+6.2f\n", photoName(file).c_str(),
                        scores[0].psnr, scores[1].psnr, scores[2].psnr, scores[0].ssim, scores[1].ssim,
                        scores[2].ssim, gain);
            if (scale == 4 && int(sheetRows.size()) < 2 * crops) {
                cv::Rect crop((original.cols - cropSide) / 2, (original.rows - cropSide) / 2, cropSide,
                              cropSide);
                std::vector<cv::Mat> tiles;
                auto add = [&](const cv::Mat& picture, const std::string& text) {
                    cv::Mat big;
                    cv::resize(picture(crop), big, cv::Size(), magnify, magnify, cv::INTER_NEAREST);
                    tiles.push_back(label(big, text));
                    tiles.push_back(cv::Mat(big.rows, 4, CV_8UC3, cv::Scalar(255, 255, 255)));
                };
                add(original, "original");
                for (int m = 0; m < 3; ++m)
                    add(results[m], std::string(names[m]) + " " + cv::format("%.2f dB", scores[m].psnr));
                cv::Mat row;
                cv::hconcat(tiles, row);
                sheetRows.push_back(row);
                sheetRows.push_back(cv::Mat(4, row.cols, CV_8UC3, cv::Scalar(255, 255, 255)));
            }
        }
        if (count == 0) return 1;
        std::printf("%-24s %9.2f %9.2f %9.2f   %7.4f %7.4f %7.4f  %+6.2f (worst %+.2f)\n", "average",
                    sum[0][0] / count, sum[1][0] / count, sum[2][0] / count, sum[0][1] / count,
                    sum[1][1] / count, sum[2][1] / count, (sum[2][0] - sum[1][0]) / count, worst);
        if (scale == 4) {
            bool met = (sum[2][0] - sum[1][0]) / count >= 0.5 && worst >= -0.1;
            std::printf(
                "x4 goal (network >= 0.5 dB over lanczos on average, worse on none by > 0.1 dB): %s\n",
                met ? "met" : "NOT met");
            if (!met) exitCode = 2;
        }
    }
    if (!sheetRows.empty()) {
        cv::Mat sheet;
        cv::vconcat(sheetRows, sheet);
        cv::imwrite(sheetFile, sheet);
        std::printf("crop sheet (x4, centre %dx%d magnified %dx): %s\n", cropSide, cropSide, magnify,
                    sheetFile.c_str());
    }
    return exitCode;
}

// A package's own sample against ours: its fixture enlarged by the model in FOLDER, with the colours
// taken and given as 0–255 and as 0–1, so the figure shows which range the model was made for.
int sample(const fs::path& folder, const std::string& fixtureFile, const std::string& resultFile) {
    auto network = SuperResolution::load(folder);
    cv::Mat fixture = cv::imread(fixtureFile, cv::IMREAD_COLOR),
            expected = cv::imread(resultFile, cv::IMREAD_COLOR);
    if (fixture.empty() || expected.empty()) return 1;
    for (float range : {255.0f, 1.0f}) {
        SuperResolution::Options how;
        how.valueRange = range;
        auto start = std::chrono::steady_clock::now();
        cv::Mat ours = toMat(network->enlarge(toBitmap(fixture), how));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ours.size() != expected.size()) {
            std::printf("%s: %dx%d, the sample is %dx%d\n", folder.c_str(), ours.cols, ours.rows,
                        expected.cols, expected.rows);
            return 1;
        }
        std::printf("%s, colours 0-%g: %.2f dB against the sample (%.2f s)\n", folder.c_str(), double(range),
                    cv::PSNR(ours, expected), seconds);
    }
    return 0;
}

int speed(const std::string& method, int scale, int side, const std::string& photo, const fs::path& models,
          float valueRange) {
    cv::Mat source;
    if (!photo.empty()) source = cv::imread(photo, cv::IMREAD_COLOR);
    if (source.empty())
        source = cv::imread((kit::Bundle::main().resourcePath() / "photos" / "forest-path.jpg").string());
    if (source.empty()) return 1;
    cv::resize(source, source, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    Bitmap bitmap = toBitmap(source);
    auto start = std::chrono::steady_clock::now();
    std::string jpeg;
    if (method == "network" && !models.empty()) {
        // Weights that are not ours: the same steps as the server's (the ×4 network and resampling for
        // ×8), through SuperResolution directly, since only it knows other colour ranges.
        auto network = SuperResolution::load(models / ("x" + std::to_string(Upscaler::networkScale(scale))));
        SuperResolution::Options how;
        how.valueRange = valueRange;
        Bitmap enlarged = network->enlarge(bitmap, how);
        if (network->scale() != scale) enlarged = Upscaler::resample(enlarged, scale / network->scale());
        jpeg = ImageCodec::encodeJpeg(enlarged, 92);
    } else if (method == "network") {
        Upscaler::Options options;
        options.method = Upscaler::Method::network;
        jpeg = Upscaler::upscaleToJpeg(bitmap, scale, 92, options);
    } else {
        jpeg = Upscaler::resampleToJpeg(bitmap, scale, 92);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On a busy machine wall time stretches; the CPU time (all threads) shows the work itself.
    double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%-8s x%d of %4dx%-4d: %7.2f s wall, %7.2f s CPU, peak %6.0f MB, %zu bytes\n", method.c_str(),
                scale, side, side, seconds, cpu, double(usage.ru_maxrss) / 1024, jpeg.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "quality") {
        fs::path models;
        bool bicubic = false;
        float range = 255;
        std::vector<int> scales{2, 4};
        int i = 2;
        for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
            if (std::string(argv[i]) == "--scales") {
                scales.clear();
                for (const char* at = argv[i + 1]; *at; ++at)
                    if (*at >= '2' && *at <= '8') scales.push_back(*at - '0');
            }
            if (std::string(argv[i]) == "--models") models = argv[i + 1];
            if (std::string(argv[i]) == "--reduce") bicubic = std::string(argv[i + 1]) == "bicubic";
            if (std::string(argv[i]) == "--range") range = std::strtof(argv[i + 1], nullptr);
        }
        if (argc > i + 1 && range > 0)
            return quality(argv[i], std::vector<std::string>(argv + i + 1, argv + argc), models, bicubic,
                           range, scales);
    }
    if (mode == "sample" && argc == 5) return sample(argv[2], argv[3], argv[4]);
    if (mode == "speed") {
        fs::path models;
        float range = 255;
        int i = 2;
        for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
            if (std::string(argv[i]) == "--models") models = argv[i + 1];
            if (std::string(argv[i]) == "--range") range = std::strtof(argv[i + 1], nullptr);
        }
        if (argc > i + 2 && range > 0)
            return speed(argv[i], std::atoi(argv[i + 1]), std::atoi(argv[i + 2]),
                         argc > i + 3 ? argv[i + 3] : "", models, range);
    }
    std::fprintf(stderr,
                 "usage: %s quality [--models DIR] [--range 255|1] [--reduce area|bicubic] [--scales 24] "
                 "SHEET.png PHOTO...\n"
                 "       %s speed [--models DIR] [--range 255|1] network|lanczos SCALE SIDE [PHOTO]\n"
                 "       %s sample MODEL_DIR FIXTURE.png RESULT.png\n",
                 argv[0], argv[0], argv[0]);
    return 64;
}
