/*
 * Sends picture, portrait and enlargement requests to a diffusion engine as JSON over libcurl and
 * turns the base64 pictures in its replies into bitmaps of the size asked for. Such a request goes
 * through `post`, which takes a connection slot, then `perform`, `parse` and `picture`; status
 * requests call `perform` directly and take no slot. The slot counters are shared between threads
 * and guarded by one mutex. Failures of the engine become GenerationError `unavailable`, the one
 * kind that lets a configured fallback step in.
 */
#include "Server/generation/SdApiRenderer.h"

#include "Kit/Foundation/Log.h"
#include "Server/generation/Base64.h"
#include "Server/generation/BitmapMat.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/ParsedPrompt.h"
#include "Server/generation/Upscaler.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace server {
namespace {

using Kind = GenerationError::Kind;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Marked noreturn so that callers can use it as the last word of a branch. The kind matters: the
// render methods go to the fallback for `unavailable` and pass other kinds on.
[[noreturn]] void unavailable(const std::string& message) {
    throw GenerationError(Kind::unavailable, message);
}

// `status` is whatever HTTP code came back: a 404 or 500 is a Reply like a 200, and judging it is
// left to the caller.
struct Reply {
    long status = 0;
    std::string body;
};

// Rounds up, so a body one byte over a 48 MB limit reads "49 MB, more than 48 MB" and not "48 MB,
// more than 48 MB".
std::string megabytes(std::size_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// An engine may answer a little larger than asked (its own multiples, a hires pass), not more than
// four times the pixels, and never past the codec's own cap.
std::size_t pictureCap(int width, int height) {
    // For 512 x 512 this is 4 x 262144 = 1048576 pixels, so up to 1024 x 1024 is accepted unless
    // the codec's cap is lower. The product is taken in size_t, which keeps it from overflowing
    // int.
    return std::min(ImageCodec::defaultMaxPixels, std::size_t(4) * std::size_t(width) * std::size_t(height));
}

// %g drops needless zeros: 100.0 becomes "100" and 0.5 stays "0.5".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

// The connection side of the renderer, kept out of the header so that users of it need neither
// curl nor the JSON library. `mutex` guards `inFlight` and `waiting`; `options`, `base` and
// `shown` are set in the constructor and only read afterwards, so threads read them without the
// lock.
struct SdApiRenderer::Engine {
    Options options;
    std::string base;  // the address without a trailing slash
    std::string shown; // the same, redacted
    std::mutex mutex;
    std::condition_variable freed;
    int inFlight = 0;
    int waiting = 0;

    explicit Engine(Options o) : options(std::move(o)) {
        base = options.url;
        // The request paths start with a slash, so one left here would double it.
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        // `base` keeps a user and password for the transfer itself; messages must use `shown`.
        shown = redacted(base);
        static std::once_flag curlOnce;
        // curl's global set-up is wanted once per process, however many engines are built, and
        // before the first transfer.
        std::call_once(curlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    // A connection slot, held for one request; a request that cannot get one within its time-out
    // fails as the engine being busy rather than piling up without bound.
    class Slot {
      public:
        Slot(Engine& engine, double seconds) : engine_(engine) {
            std::unique_lock lock(engine_.mutex);
            ++engine_.waiting;
            // The predicate is tested before waiting, so a free slot is taken at once. The limit
            // is at least 1, since with 0 or less every request would wait out its time and fail.
            bool got = engine_.freed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
                return engine_.inFlight < std::max(1, engine_.options.maxConcurrent);
            });
            // Counted down on both outcomes, before the throw, or a timed-out request would show
            // as waiting for ever.
            --engine_.waiting;
            if (!got)
                unavailable("The image engine at " + engine_.shown +
                            " is busy: no request slot freed within " + secondsText(seconds) + " s");
            // Only after success: a constructor that throws gets no destructor call, so a count
            // raised earlier would never be lowered.
            ++engine_.inFlight;
        }
        ~Slot() {
            {
                std::lock_guard lock(engine_.mutex);
                --engine_.inFlight;
            }
            // One freed slot can serve one waiter, so one is woken, and after the lock is released
            // so that it does not wake only to block on the mutex.
            engine_.freed.notify_one();
        }
        // A copy would lower `inFlight` a second time for the same slot.
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

      private:
        Engine& engine_;
    };

    // Makes one HTTP transfer and blocks until it ends. It takes no slot itself.
    // `promisedSeconds`, when above 0, is the time named in the time-out message: a request given
    // 100 s that spent 30 s waiting for a slot runs with 70 s here, but the message speaks of 100
    // s.
    Reply perform(const std::string& method, const std::string& path, const std::string& body,
                  double timeoutSeconds, std::size_t maxReplyBytes, double promisedSeconds = 0) {
        if (body.size() > options.maxRequestBytes)
            throw GenerationError(Kind::tooLarge, "the request for the image engine would be " +
                                                      megabytes(body.size()) + ", more than " +
                                                      megabytes(options.maxRequestBytes));
        struct Sink {
            std::string data;
            std::size_t limit;
            bool overflow = false;
        } sink{{}, maxReplyBytes};
        // The plus sign makes the lambda a plain function pointer, which curl's variadic setter
        // needs. Returning fewer bytes than were delivered makes curl abort the transfer, so an
        // oversized reply stops at the limit and does not fill memory first.
        auto write = +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* s = static_cast<Sink*>(user);
            if (s->data.size() + size * count > s->limit) {
                s->overflow = true;
                return 0;
            }
            s->data.append(data, size * count);
            return size * count;
        };
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) throw GenerationError(Kind::internal, "cannot start a transfer");
        std::string url = base + path;
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "Content-Type: application/json");
        headers = curl_slist_append(headers, "Accept: application/json");
        // No "Expect: 100-continue" pause before large bodies: not every engine's server answers it.
        headers = curl_slist_append(headers, "Expect:");
        // curl does not copy the header list, so it has to outlive the transfer; the owner frees
        // it on the throwing paths too.
        std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is not followed; its 3xx status comes back as the reply, and `parse` refuses
        // it.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its time-outs, which would not suit a process with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectSeconds * 1000));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(timeoutSeconds * 1000));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        if (method == "POST") {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // curl keeps only this pointer, so `body` must stay alive and unchanged until the
            // transfer ends. The size is given separately, so curl need not look for a terminating
            // zero.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        }
        CURLcode code = curl_easy_perform(c);
        Reply reply;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
        // Tested before the curl code: the aborted write also shows up as a curl error, and the
        // message would otherwise call the engine unreachable.
        if (sink.overflow)
            unavailable("The image engine at " + shown + " answered more than " + megabytes(maxReplyBytes));
        if (code == CURLE_OPERATION_TIMEDOUT)
            unavailable("The image engine at " + shown + " did not answer within " +
                        secondsText(promisedSeconds > 0 ? promisedSeconds : timeoutSeconds) + " s");
        if (code != CURLE_OK)
            unavailable("The image engine at " + shown + " is not reachable: " + curl_easy_strerror(code));
        reply.body = std::move(sink.data);
        return reply;
    }

    // A request that needs one of the engine's slots; the wait for the slot counts against the
    // same time-out.
    Reply post(const std::string& path, const json& body, double timeoutSeconds, std::size_t maxReplyBytes) {
        // A prompt is the user's text: bytes that are not UTF-8 are replaced, not a reason to fail.
        std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
        // Taken before the slot is requested, so that the wait is deducted below.
        auto start = Clock::now();
        // Held until this method returns or throws. Parsing and decoding happen in the callers
        // afterwards, so they do not keep the next request from the engine.
        Slot slot(*this, timeoutSeconds);
        double left = timeoutSeconds - std::chrono::duration<double>(Clock::now() - start).count();
        // The floor of 0.1 s matters: when the slot came at the last moment the rest may be 0,
        // which curl takes as no time-out at all.
        return perform("POST", path, text, std::max(0.1, left), maxReplyBytes, timeoutSeconds);
    }

    // Gives the reply's JSON object or throws `unavailable`. Parsing is told not to throw: broken
    // JSON yields a discarded value, which fails the is_object test like a list or a number does.
    json parse(const Reply& reply, const std::string& what) {
        if (reply.status != 200) {
            std::string detail;
            auto j = json::parse(reply.body, nullptr, false);
            if (j.is_object())
                for (const char* key : {"detail", "error", "errors", "message"})
                    if (j.contains(key) && j[key].is_string()) detail = j[key].get<std::string>();
            // Keeps a long error text from swamping the message.
            if (detail.size() > 200) detail.resize(200);
            unavailable("The image engine at " + shown + " refused " + what + " (HTTP " +
                        std::to_string(reply.status) + (detail.empty() ? "" : ": " + detail) + ")");
        }
        auto j = json::parse(reply.body, nullptr, false);
        if (!j.is_object())
            unavailable("The image engine at " + shown + " answered " + what + " with no JSON object");
        return j;
    }

    // The picture in a reply member (a text, or the first text of a list), decoded within the caps.
    Bitmap picture(const json& reply, const char* key, std::size_t maxBytes, std::size_t maxPixels, int width,
                   int height, const std::string& what) {
        const json* value = reply.contains(key) ? &reply[key] : nullptr;
        // An empty list counts as no picture; indexing it would be undefined.
        if (value && value->is_array()) value = value->empty() ? nullptr : &(*value)[0];
        if (!value || !value->is_string())
            unavailable("The image engine at " + shown + " answered " + what + " without a picture");
        auto bytes = Base64::decode(value->get_ref<const std::string&>(), maxBytes);
        if (!bytes)
            unavailable("The image engine at " + shown + " answered " + what + " with a broken picture");
        Bitmap bitmap;
        // Decoder errors are thrown again as `unavailable`, because a bad picture from the engine
        // is the engine's failure and should reach the fallback whatever kind the codec gave it.
        try {
            bitmap = ImageCodec::decode(*bytes, maxPixels);
        } catch (const GenerationError& e) {
            unavailable("The image engine at " + shown + " answered " + what +
                        " with a picture we cannot use: " + e.what());
        }
        if (bitmap.width == width && bitmap.height == height) return bitmap;
        // Engines round sizes to their own multiples; the caller gets exactly what it asked for.
        double scale = std::max(double(width) / bitmap.width, double(height) / bitmap.height);
        cv::Mat resized;
        // The larger of the two ratios makes the picture cover the wanted area, and the excess is
        // cropped. Asked for 600 x 400 and given 640 x 400, the ratios are 0.9375 and 1; 1 is
        // used, and 20 columns go from each side.
        cv::resize(asMat(bitmap), resized, cv::Size(), scale, scale,
                   scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
        cv::Rect crop((resized.cols - width) / 2, (resized.rows - height) / 2, width, height);
        // Should rounding leave a side a pixel short, the crop is clipped to the picture, since
        // OpenCV rejects a rectangle outside it; the last resize then restores the exact size.
        crop &= cv::Rect(0, 0, resized.cols, resized.rows);
        cv::Mat out;
        cv::resize(resized(crop), out, cv::Size(width, height));
        return toBitmap(out);
    }

    // Builds the body that txt2img and img2img have in common; the portrait adds its own members.
    // Steps, scale, sampler and base negative prompt follow from the style found in the prompt.
    json request(const std::string& prompt, const std::string& extraNegative, int width, int height,
                 std::uint64_t seed) {
        const auto& settings = wordingFor(ParsedPrompt::parse(prompt).style);
        std::string negative(settings.negativePrompt);
        // The template's own negative prompt goes before the style's, and no stray comma appears
        // when either is empty.
        if (!extraNegative.empty())
            negative = negative.empty() ? extraNegative : extraNegative + ", " + negative;
        return {{"prompt", prompt},
                {"negative_prompt", negative},
                {"width", width},
                {"height", height},
                {"steps", settings.steps},
                {"cfg_scale", settings.cfgScale},
                {"sampler_name", settings.sampler},
                // Engines take a 32-bit seed; -1 would mean a random one.
                {"seed", std::int64_t(seed % 4294967296ULL)},
                {"batch_size", 1},
                {"n_iter", 1},
                {"send_images", true},
                {"save_images", false}};
    }
};

// Returns a reference, either into the given style or to a static, so nothing here dangles as long
// as the style lives.
const cloud::EngineWording& SdApiRenderer::wordingFor(const cloud::ArtStyle* style) {
    // A prompt without a style: the rendered styles' wording, with a few steps less.
    static constexpr cloud::EngineWording noStyle{cloud::wording::rendered.negativePrompt, 25, 7.0,
                                                  "DPM++ 2M Karras"};
    return style ? style->engine : noStyle;
}

SdApiRenderer::SdApiRenderer(Options options, std::shared_ptr<Renderer> offline,
                             std::shared_ptr<Renderer> fallback)
    : engine_(std::make_unique<Engine>(std::move(options))), offline_(std::move(offline)),
      fallback_(std::move(fallback)) {
    // Checked at construction, so `renderVideo` can use the pointer without a test. `fallback_`
    // may be null and is tested at each use.
    if (!offline_) throw std::invalid_argument("SdApiRenderer needs an offline renderer for videos");
}

// Defined here because the unique_ptr can delete an Engine only where that type is complete.
SdApiRenderer::~SdApiRenderer() = default;

std::string SdApiRenderer::name() const {
    return "sdapi engine at " + engine_->shown +
           (fallback_ ? " (offline fallback: " + fallback_->name() + ")" : "");
}

Bitmap SdApiRenderer::renderImage(const ImageRequest& request) {
    // Outside the try block, so a bad size is reported to the caller and never handed to the
    // fallback. 64 and 2048 themselves are allowed.
    if (request.width < 64 || request.height < 64 || request.width > 2048 || request.height > 2048)
        throw GenerationError(Kind::badInput, "unsupported size " + std::to_string(request.width) + " x " +
                                                  std::to_string(request.height));
    try {
        auto& e = *engine_;
        json body = e.request(request.prompt, {}, request.width, request.height, request.seed);
        auto reply = e.parse(
            e.post("/sdapi/v1/txt2img", body, e.options.pictureSeconds, e.options.maxPictureReplyBytes),
            "a picture");
        return e.picture(reply, "images", e.options.maxPictureReplyBytes,
                         pictureCap(request.width, request.height), request.width, request.height,
                         "a picture");
    } catch (const GenerationError& error) {
        // Only an engine failure is worth a second attempt offline. A body over the size limit,
        // for example, is `tooLarge` and goes to the caller unchanged, as does everything when
        // there is no fallback.
        if (error.kind() != Kind::unavailable || !fallback_) throw;
        kit::log(std::string("Image engine unavailable, rendering offline: ") + error.what());
        return fallback_->renderImage(request);
    }
}

Bitmap SdApiRenderer::renderPortrait(const PortraitRequest& request) {
    if (request.faces.empty()) throw GenerationError(Kind::badInput, "no face to start from");
    // The pictures of a template take the faces in turn: with 3 faces, index 4 uses face 1. The
    // empty list was refused above, so the remainder is defined.
    const Bitmap& face = request.faces[std::size_t(request.index) % request.faces.size()];
    if (face.empty()) throw GenerationError(Kind::badInput, "an empty face picture");
    try {
        auto& e = *engine_;
        // The init picture has the requested shape: the face in the upper middle over a blurred,
        // enlarged copy of itself, so the engine neither stretches nor pads it its own way.
        const int W = request.width, H = request.height;
        cv::Mat init;
        double cover = std::max(double(W) / face.width, double(H) / face.height);
        // For a 512 x 512 face and a 768 x 1024 portrait the ratios are 1.5 and 2, so the face
        // grows to 1024 x 1024 and the middle 768 columns, from 128 on, are kept.
        cv::resize(asMat(face), init, cv::Size(), cover, cover, cv::INTER_LINEAR);
        // The clone gives the background its own pixels, apart from the larger picture it was cut
        // from.
        init = init(cv::Rect((init.cols - W) / 2, (init.rows - H) / 2, W, H)).clone();
        // The empty size lets OpenCV derive the kernel from sigma, which is 25.6 for a height of
        // 1024, so the blur grows with the picture.
        cv::GaussianBlur(init, init, cv::Size(), std::max(W, H) / 40.0);
        // At 768 x 1024 the side is min(768, 716) = 716, placed at x = 26 and y = 81, so it ends
        // at row 797. Since 0.7 and 0.08 of the height add up to less than 1, the square fits;
        // changing either needs that checked again, as a rectangle outside the picture throws.
        int side = std::min(W, int(H * 0.7));
        cv::Mat scaled;
        cv::resize(asMat(face), scaled, cv::Size(side, side), 0, 0, cv::INTER_AREA);
        // The sub-rectangle shares its pixels with `init`, so this copy draws into the background.
        scaled.copyTo(init(cv::Rect((W - side) / 2, std::max(0, int(H * 0.08)), side, side)));
        std::string jpeg = ImageCodec::encodeJpeg(toBitmap(init), 90, {});

        // Each index gets its own seed, so pictures from the same face and prompt differ. The sum
        // is unsigned and may wrap: seed -1 with index 0 is sent as 4294967295 after the reduction
        // in `request`, and with index 1 as 0.
        std::uint64_t seed = std::uint64_t(request.seed) + std::uint64_t(request.index);
        json body = e.request(request.prompt, request.negativePrompt, W, H, seed);
        body["init_images"] = json::array({Base64::encode(jpeg)});
        body["denoising_strength"] = e.options.portraitDenoising;
        body["resize_mode"] = 0;
        auto reply = e.parse(
            e.post("/sdapi/v1/img2img", body, e.options.portraitSeconds, e.options.maxPictureReplyBytes),
            "a portrait");
        return e.picture(reply, "images", e.options.maxPictureReplyBytes, pictureCap(W, H), W, H,
                         "a portrait");
    } catch (const GenerationError& error) {
        if (error.kind() != Kind::unavailable || !fallback_) throw;
        kit::log(std::string("Image engine unavailable, rendering a portrait offline: ") + error.what());
        return fallback_->renderPortrait(request);
    }
}

// Takes no engine slot, so videos neither wait for pictures nor hold them up.
Renderer::VideoResult SdApiRenderer::renderVideo(const VideoRequest& request) {
    return offline_->renderVideo(request);
}

// Returns nullopt when the caller should enlarge the picture itself, which is also how the
// fallback works here: `fallback_` is only tested, not called. The engine receives the stored
// bytes as they are; the decoded picture serves for its size.
std::optional<Bitmap> SdApiRenderer::upscale(const UpscaleRequest& request) {
    if (!request.decoded || request.decoded->empty())
        throw GenerationError(Kind::badInput, "no picture to enlarge");
    const int W = request.decoded->width * request.scale, H = request.decoded->height * request.scale;
    try {
        auto& e = *engine_;
        json body = {{"image", Base64::encode(request.encoded)},
                     {"resize_mode", 0},
                     {"upscaling_resize", request.scale},
                     {"upscaler_1", e.options.upscaler},
                     {"gfpgan_visibility", request.faceEnhance ? 1.0 : 0.0}};
        Reply raw = e.post("/sdapi/v1/extra-single-image", body, e.options.upscaleSeconds,
                           e.options.maxUpscaleReplyBytes);
        // An engine without the extras endpoint leaves the enlargement to us.
        if (raw.status == 404 || raw.status == 405 || raw.status == 501) {
            kit::log("The image engine has no upscaler (HTTP " + std::to_string(raw.status) +
                     "); using our own");
            return std::nullopt;
        }
        auto reply = e.parse(raw, "an enlargement");
        // The reply has a single text under "image", not a list, and the pixel cap is the one of
        // our own upscaler.
        return e.picture(reply, "image", e.options.maxUpscaleReplyBytes, Upscaler::maxOutputPixels, W, H,
                         "an enlargement");
    } catch (const GenerationError& error) {
        if (error.kind() != Kind::unavailable || !fallback_) throw;
        kit::log(std::string("Image engine unavailable, enlarging offline: ") + error.what());
        return std::nullopt;
    }
}

// Asks without a slot, so it can answer while every slot is busy, which is when progress is of
// interest. If the engine's answer cannot be used, the result is nullopt and the local waiting
// count goes with it.
std::optional<Renderer::Progress> SdApiRenderer::progress() {
    auto& e = *engine_;
    Progress progress;
    {
        // Released before the request goes out; holding it during the transfer would stop other
        // threads from taking or freeing slots.
        std::lock_guard lock(e.mutex);
        progress.waitingHere = e.waiting;
    }
    try {
        Reply raw = e.perform("GET", "/sdapi/v1/progress?skip_current_image=true", {},
                              e.options.statusSeconds, 1u << 20);
        auto j = json::parse(raw.body, nullptr, false);
        if (raw.status != 200 || !j.is_object() || !j.contains("progress") || !j["progress"].is_number())
            return std::nullopt;
        progress.fraction = std::clamp(j["progress"].get<double>(), 0.0, 1.0);
        if (j.contains("eta_relative") && j["eta_relative"].is_number()) {
            double eta = j["eta_relative"].get<double>();
            // A negative or non-finite estimate is left out, so the caller sees no estimate
            // instead of a wrong one.
            if (std::isfinite(eta) && eta >= 0) progress.etaSeconds = eta;
        }
        if (j.contains("state") && j["state"].is_object() && j["state"].contains("job_count") &&
            j["state"]["job_count"].is_number_integer())
            progress.engineJobs = std::max(0, j["state"]["job_count"].get<int>());
        return progress;
    } catch (const GenerationError&) {
        return std::nullopt;
    }
}

// Tells two failures apart: something answered but not with the expected JSON, or the transfer
// itself failed. Only the engine is judged, so the result is not ok even when a fallback could
// serve.
Renderer::Health SdApiRenderer::check() {
    auto& e = *engine_;
    try {
        Reply raw = e.perform("GET", "/sdapi/v1/progress?skip_current_image=true", {},
                              e.options.statusSeconds, 1u << 20);
        auto j = json::parse(raw.body, nullptr, false);
        if (raw.status != 200 || !j.is_object() || !j.contains("progress"))
            return {false, "The image engine at " + e.shown + " does not speak the /sdapi/v1 API (HTTP " +
                               std::to_string(raw.status) + ")"};
        return {true, "The image engine at " + e.shown + " is reachable"};
    } catch (const GenerationError& error) {
        return {false, error.what()};
    }
}

// Works on text alone, so an address without a scheme is handled too:
// "user:password@host:7860/a?b=1" becomes "host:7860/a".
std::string SdApiRenderer::redacted(const std::string& url) {
    std::string out = url;
    auto scheme = out.find("://");
    std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    auto end = out.find_first_of("/?#", hostStart);
    // The last @ before the path, query or fragment ends the user part, so a password that
    // contains an @ is removed whole, while an @ in the path is left alone.
    auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
    // Searched afresh because the erasure above may have shifted the positions.
    auto cut = out.find_first_of("?#", hostStart);
    if (cut != std::string::npos) out.erase(cut);
    return out;
}

} // namespace server
