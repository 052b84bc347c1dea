/*
 * Implements the callable functions for training models, making photo packs, single pictures,
 * enlargements and videos, with the background jobs behind them. A callable checks its input, and
 * for slow work writes a record in a server collection, queues a job and replies at once.
 * sendTrain queues the training job, which stores face crops and queues the pack job; that job
 * renders and then settles the app's own document, through a status job if the document is not
 * there yet. The state in the server's records lets a repeated job skip finished rendering.
 * install must run on a Service held by a shared_ptr.
 */
#include "Server/generation/Generation.h"

#include "Kit/Foundation/Identifiers.h"
#include "Kit/Foundation/Log.h"
#include "Server/Documents.h"
#include "Server/FunctionContext.h"
#include "Server/FunctionRegistry.h"
#include "Server/JobQueue.h"
#include "Server/ObjectStore.h"
#include "Server/Server.h"
#include "Server/generation/AnimationPrompt.h"
#include "Server/generation/FaceCropper.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/ParsedPrompt.h"
#include "Server/generation/RendererFactory.h"
#include "Server/generation/StandInFace.h"
#include "Server/generation/Upscaler.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace server::generation {
namespace {

using cloud::Value;
using Map = Value::Map;
using List = Value::List;

// The text limits are compared with std::string::size(), so they count bytes: a letter that takes
// two bytes in UTF-8 counts twice.
constexpr std::size_t maxPromptLength = 2000;
constexpr std::size_t maxIdLength = 128;
constexpr int minSelfies = 8;
constexpr int maxSelfies = 15;
constexpr std::size_t maxTemplates = 10;
constexpr std::int64_t maxImagesPerPrompt = 8;
// Limits the sum over all templates. Ten templates of eight pictures pass their own limits but
// make 80, which templates() refuses.
constexpr std::int64_t maxPackImages = 40;
// How long a finished pack or video waits for the app's own document before the server gives up
// raising its status.
constexpr double maxStatusWaitSeconds = 1800;
constexpr int packWidth = 768;
constexpr int packHeight = 1024;

// The "status" a model, pack or video document gets when its work failed for good. Negative, so the
// app's rule "finished when above 2" never takes it for finished.
constexpr std::int64_t failedStatus = -1;
// raiseStatus moves a status only upwards and markFailed leaves this value alone, so a document
// that reached it is not marked failed by a late job.
constexpr std::int64_t finishedStatus = 3;
// A new pack of a model still in training waits for it at most this long (besides the training time).
constexpr double maxTrainingWaitSeconds = 600;

// Where the server keeps what the app must not write: the truth about models, packs and videos.
constexpr const char* modelsCollection = "generationModels";
constexpr const char* packsCollection = "generationPacks";
constexpr const char* videosCollection = "generationVideos";

// A bad path throws a plain runtime_error, not a refusal to the caller. Ids that come from a
// request must therefore go through identifier() before they are built into a path.
cloud::Path path(const std::string& text) {
    auto parsed = cloud::Path::parse(text);
    if (!parsed) throw std::runtime_error("invalid path " + text);
    return *parsed;
}

// Carries a refusal out of nested checks up to add(), which returns the error to the caller. It
// does not derive from std::exception and only add() catches it, so code that runs in jobs must
// not throw it or call the four helpers below.
struct Invalid {
    FunctionError error;
};

[[noreturn]] void invalid(const std::string& message) {
    throw Invalid{FunctionError::invalidArgument(message)};
}
[[noreturn]] void denied(const std::string& message) {
    throw Invalid{FunctionError::permissionDenied(message)};
}
[[noreturn]] void notFound(const std::string& message) {
    throw Invalid{FunctionError::notFound(message)};
}
[[noreturn]] void precondition(const std::string& message) {
    throw Invalid{FunctionError::failedPrecondition(message)};
}

// The type must match exactly; nothing is converted. A missing key is reported before the type is
// compared, so the caller reads "missing" and not a type mismatch. The result refers into data and
// is valid only as long as data is.
const Value& member(const Value& data, const std::string& key, Value::Type type) {
    if (!data.isMap()) invalid("the data must be an object");
    const Value& v = data[key];
    if (!data.contains(key)) invalid("\"" + key + "\" is missing");
    if (v.type() != type)
        invalid("\"" + key + "\" must be " + Value::typeName(type) + ", not " + Value::typeName(v.type()));
    return v;
}

// An empty text passes; callers that need content check for it themselves.
std::string text(const Value& data, const std::string& key, std::size_t maxLength) {
    const std::string& s = member(data, key, Value::Type::string).asString();
    if (s.size() > maxLength) invalid("\"" + key + "\" is longer than " + std::to_string(maxLength));
    return s;
}

// The result is put into document paths and object paths, so it must be non-empty and a valid
// single path segment.
std::string identifier(const Value& data, const std::string& key) {
    std::string id = text(data, key, maxIdLength);
    if (id.empty() || !cloud::Path::isValidSegment(id)) invalid("\"" + key + "\" is not a valid identifier");
    return id;
}

// uid is the user the server passes to the handler; the "userId" inside the request only has to
// agree with it and is not used further.
void requireCaller(const Value& data, const std::string& uid) {
    if (text(data, "userId", maxIdLength) != uid) denied("\"userId\" is not the signed-in user");
}

// True for an empty text as well, since all_of holds on an empty range. The unsigned char
// parameter is needed because isspace is undefined for negative values.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

struct Template {
    std::string id, prompt, negativePrompt;
    std::int64_t seed = 0;
    std::int64_t imagesPerPrompt = 0;
};

// Validates the "prompts" list completely before returning, so callers can call it ahead of their
// first write and leave nothing behind on a refusal.
std::vector<Template> templates(const Value& data) {
    const auto& list = member(data, "prompts", Value::Type::list).asList();
    if (list.size() > maxTemplates) invalid("at most " + std::to_string(maxTemplates) + " prompts");
    std::vector<Template> out;
    std::int64_t total = 0;
    for (const auto& entry : list) {
        if (!entry.isMap()) invalid("every prompt entry must be an object");
        Template t;
        t.id = text(entry, "id", maxIdLength);
        t.prompt = text(entry, "prompt", maxPromptLength);
        t.negativePrompt = text(entry, "negativePrompt", maxPromptLength);
        t.seed = member(entry, "seed", Value::Type::integer).asInteger();
        t.imagesPerPrompt = member(entry, "imagesPerPrompt", Value::Type::integer).asInteger();
        // Checking each entry before adding it also bounds the sum: with at most ten entries of
        // eight, total cannot overflow. Zero is allowed and adds no pictures.
        if (t.imagesPerPrompt < 0 || t.imagesPerPrompt > maxImagesPerPrompt)
            invalid("\"imagesPerPrompt\" must be 0 to " + std::to_string(maxImagesPerPrompt));
        total += t.imagesPerPrompt;
        out.push_back(std::move(t));
    }
    if (total > maxPackImages) invalid("a pack holds at most " + std::to_string(maxPackImages) + " pictures");
    return out;
}

// Writes the form that templatesFrom reads back in packJob. The keys of the two functions must
// change together, and records already stored still have the old ones.
Value templatesValue(const std::vector<Template>& list) {
    List out;
    for (const auto& t : list)
        out.push_back(Map{{"id", t.id},
                          {"prompt", t.prompt},
                          {"negativePrompt", t.negativePrompt},
                          {"seed", Value(static_cast<long long>(t.seed))},
                          {"imagesPerPrompt", Value(static_cast<long long>(t.imagesPerPrompt))}});
    return out;
}

// Does no checking of its own: the list comes from a pack record, whose prompts passed templates()
// before they were written.
std::vector<Template> templatesFrom(const Value& list) {
    std::vector<Template> out;
    for (const auto& v : list.asList())
        out.push_back({v["id"].asString(), v["prompt"].asString(), v["negativePrompt"].asString(),
                       v["seed"].asInteger(), v["imagesPerPrompt"].asInteger()});
    return out;
}

std::string now() {
    return kit::documentDateString(std::chrono::system_clock::now());
}

// Wall-clock time, because packJob keeps the value in a job's payload and compares it in a later
// run. A steady clock's value would mean nothing after a restart.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Create it with make_shared and call install() afterwards: shared_from_this() throws while no
// shared_ptr owns the object, so the constructor cannot register handlers.
class Service : public std::enable_shared_from_this<Service> {
  public:
    // renderer_ is initialised from options_, which works because options_ is declared before it;
    // members are initialised in declaration order. Without a renderer in the options,
    // makeRenderer supplies one.
    Service(Server& server, GenerationOptions options)
        : server_(server), options_(std::move(options)),
          renderer_(options_.renderer ? options_.renderer : makeRenderer({})) {
        if (options_.scratchFolder.empty()) options_.scratchFolder = std::filesystem::temp_directory_path();
    }

    void install();

  private:
    using Handler = std::function<Value(const std::string&, const Value&, FunctionContext&)>;

    // Registers a callable and translates its exceptions. Invalid becomes the error it carries, an
    // unavailable engine becomes "unavailable", and other GenerationErrors count as bad input,
    // except internal ones, which are thrown on. Any other exception also passes through to the
    // registry. The captured self keeps the service alive for handlers that hold only a plain
    // this.
    void add(const std::string& name, Handler handler) {
        server_.functions().add(
            name,
            [self = shared_from_this(), name, handler](const std::string& uid, const Value& data,
                                                       FunctionContext& context) -> FunctionResult {
                try {
                    return handler(uid, data, context);
                } catch (const Invalid& refusal) {
                    kit::log("Refused " + name + ": " + refusal.error.message);
                    return refusal.error;
                } catch (const GenerationError& e) {
                    if (e.kind() == GenerationError::Kind::unavailable) {
                        kit::log("Failed " + name + ": " + e.what());
                        return FunctionError::unavailable(e.what());
                    }
                    if (e.kind() == GenerationError::Kind::internal) throw;
                    return FunctionError::invalidArgument(e.what());
                }
            });
    }

    // Functions.
    Value sendTrain(const std::string& uid, const Value& data, FunctionContext& ctx);
    Value sendTrainPack(const std::string& uid, const Value& data, FunctionContext& ctx);
    Value getResult(const std::string& uid, const Value& data, FunctionContext& ctx);
    Value imageGenerator(const std::string& uid, const Value& data, FunctionContext& ctx);
    Value upscale(const std::string& uid, const Value& data, FunctionContext& ctx);
    Value videoGenerator(const std::string& uid, const Value& data, FunctionContext& ctx);

    // Jobs.
    void trainJob(const Value& payload);
    void packJob(const Value& payload);
    void packStatusJob(const Value& payload);
    void videoJob(const Value& payload);
    void videoStatusJob(const Value& payload);
    void settle(const std::string& statusJob, Map payload);
    bool trySettlePack(const Value& payload);
    bool trySettleVideo(const Value& payload);
    void waitAgain(const Value& payload, const std::string& what);
    // Writes the built-in catalogue whole, once per store; false when it was there already.
    bool seedCatalogue();
    // Failures for good (after the job queue's retries): the documents the app watches get the
    // failed status, so it stops waiting.
    void trainFailed(const Value& payload, const std::string& error);
    void packFailed(const Value& payload, const std::string& error);
    void videoFailed(const Value& payload, const std::string& error);
    // Marks the pack failed on the server and (once the app's document is there) for the app.
    void failPack(const std::string& uid, const std::string& modelId, const std::string& packId,
                  const std::string& reason);
    // Pack ids come from the app: the server keys them per user, so one user's id never meets another's.
    cloud::Path packPath(const std::string& uid, const std::string& packId);

    // The stored object a download address of this server names, checked to be the caller's.
    ObjectRecord callersObject(const std::string& url, const std::string& uid, const std::string& key);
    std::string store(const std::string& objectPath, const std::string& bytes,
                      const std::string& contentType);
    void claimPack(const std::string& uid, const std::string& modelId, const std::string& packId,
                   const std::vector<Template>& prompts);
    // Raises "status" of an existing document; false when the document is not there yet.
    bool raiseStatus(const cloud::Path& document, std::int64_t status, Map extra = {},
                     bool* raisedHere = nullptr);
    // Sets the failed status on an existing document that is not finished; false when it is not there yet.
    bool markFailed(const cloud::Path& document);
    void notify(const std::string& uid, const std::string& title, const std::string& body, Map data);

    Server& server_;
    GenerationOptions options_;
    std::shared_ptr<Renderer> renderer_;
    // Loaded on the first training: the cascade takes a while to parse, and most starts need none.
    std::once_flag cropperOnce_;
    // Null until the first trainJob has passed the once_flag; read it only after that call_once.
    std::unique_ptr<FaceCropper> cropper_;
};

// Ownership is read from the object's path, whose first segment is the user id:
// "u1/generated/x.jpg" belongs to u1. Whatever stores a user's file must keep that layout. The
// catalogue's pictures start with "catalogue" and so are refused for ordinary users.
ObjectRecord Service::callersObject(const std::string& url, const std::string& uid, const std::string& key) {
    auto object = server_.storage().objectForURL(url);
    if (!object) invalid("\"" + key + "\" is not a download address of this server");
    auto segments = path(object->path).segments();
    if (segments.empty() || segments.front() != uid) denied("\"" + key + "\" names another user's file");
    return *object;
}

// Throws when the storage refuses the object, so a caller never records a path for bytes that were
// not kept. In a job the exception fails that run.
std::string Service::store(const std::string& objectPath, const std::string& bytes,
                           const std::string& contentType) {
    std::string error;
    auto record = server_.storage().put(objectPath, bytes, contentType, &error);
    if (!record) throw std::runtime_error("cannot store " + objectPath + ": " + error);
    return record->path;
}

// User "u1" and pack "p7" give "generationPacks/u1_p7". That path is also the answer when no
// record exists, so claimPack creates new packs there. The older unscoped record is used only if
// its userId matches, since another user may have chosen the same pack id.
cloud::Path Service::packPath(const std::string& uid, const std::string& packId) {
    auto scoped = path(std::string(packsCollection) + "/" + uid + "_" + packId);
    if (!server_.documents().get(scoped).exists) {
        // Packs made before ids were kept per user.
        auto legacy = path(std::string(packsCollection) + "/" + packId);
        auto old = server_.documents().get(legacy);
        if (old.exists && old.string("userId") == uid) return legacy;
    }
    return scoped;
}

// The prompts are stored on the pack record, and packJob reads them from there; the job payload
// carries only ids. A pack under the older path makes packPath return that path, so its id counts
// as taken too.
void Service::claimPack(const std::string& uid, const std::string& modelId, const std::string& packId,
                        const std::vector<Template>& prompts) {
    auto packPath = this->packPath(uid, packId);
    Map fields{{"userId", uid},
               {"modelId", modelId},
               {"prompts", templatesValue(prompts)},
               {"state", "queued"},
               {"created", now()}};
    // Created only when new, inside the write, so two requests cannot share a pack id.
    auto outcome = server_.documents().write(
        packPath, Documents::WriteKind::set, fields,
        [](const cloud::DocumentSnapshot& before, const cloud::DocumentSnapshot&) { return !before.exists; });
    if (outcome != Documents::Outcome::ok) precondition("pack " + packId + " already exists");
}

// The return value says whether the document exists, and raisedHere whether this call changed it.
// The comparison runs inside the write, so of two jobs raising to 3 only one gets raisedHere. A
// document at 3 asked to go to 2 is left alone and still gives true. The extra fields are written
// only together with a raise.
bool Service::raiseStatus(const cloud::Path& document, std::int64_t status, Map extra, bool* raisedHere) {
    extra["status"] = Value(static_cast<long long>(status));
    auto outcome = server_.documents().write(
        document, Documents::WriteKind::update, extra,
        [status](const cloud::DocumentSnapshot& before, const cloud::DocumentSnapshot&) {
            return before.exists && before.integer("status") < status;
        });
    if (raisedHere) *raisedHere = outcome == Documents::Outcome::ok;
    if (outcome == Documents::Outcome::ok) return true;
    return server_.documents().get(document).exists; // already at or past `status`
}

// A document at 2 goes to -1; one already at -1 or at 3 and above is not touched. As in
// raiseStatus, true means only that the document is there, so the caller can stop waiting for it.
bool Service::markFailed(const cloud::Path& document) {
    auto outcome = server_.documents().write(
        document, Documents::WriteKind::update, Map{{"status", Value(static_cast<long long>(failedStatus))}},
        [](const cloud::DocumentSnapshot& before, const cloud::DocumentSnapshot&) {
            auto status = before.integer("status");
            return before.exists && status != failedStatus && status < finishedStatus;
        });
    if (outcome == Documents::Outcome::ok) return true;
    return server_.documents().get(document).exists; // already failed, or finished after all
}

// Without a token nothing is sent and nothing goes to the inbox either. Each inbox message has its
// own generated id, so messages do not overwrite one another there.
void Service::notify(const std::string& uid, const std::string& title, const std::string& body, Map data) {
    auto tokenPath = path("fcmTokens/" + uid);
    auto tokenDocument = server_.documents().get(tokenPath);
    std::string token = tokenDocument.string("fcmToken");
    if (token.empty()) return;
    // The message goes on the token document itself, which its owner can listen to as a stream of
    // server-sent events; each message replaces the previous one.
    std::string messageId = kit::uuidString();
    Map message{{"messageId", messageId}, {"token", token},          {"title", title},
                {"body", body},           {"data", std::move(data)}, {"sentAt", now()}};
    // The user's inbox, which the app listens to: a message stays there until the app has shown it,
    // so one sent while the app is closed is shown at its next start.
    server_.documents().set(path("userMessages/" + uid + "/messages/" + messageId), message);
    // The token is compared again inside the write, because the document may have received another
    // one since it was read above. In that case the message, which names the old token, is not put
    // on it; the inbox copy remains.
    server_.documents().write(tokenPath, Documents::WriteKind::update, Map{{"lastMessage", message}},
                              [token](const cloud::DocumentSnapshot& before, const cloud::DocumentSnapshot&) {
                                  return before.exists && before.string("fcmToken") == token;
                              });
}

// Every check, including reading all selfies, comes before the first write, so a refused request
// leaves no pack or model record. The reply carries the new model id while the training itself
// runs later as a job.
Value Service::sendTrain(const std::string& uid, const Value& data, FunctionContext&) {
    requireCaller(data, uid);
    std::string packId = identifier(data, "packId");
    std::string userType = text(data, "userType", 16);
    if (userType != "man" && userType != "woman") invalid("\"userType\" must be \"man\" or \"woman\"");
    const auto& images = member(data, "images", Value::Type::list).asList();
    if (images.size() < std::size_t(minSelfies) || images.size() > std::size_t(maxSelfies))
        invalid("\"images\" must hold " + std::to_string(minSelfies) + " to " + std::to_string(maxSelfies) +
                " addresses");
    List selfies;
    for (const auto& image : images) {
        if (!image.isString()) invalid("every \"images\" entry must be a text");
        ObjectRecord object = callersObject(image.asString(), uid, "images");
        // Ownership was checked just above, before the bytes are read. Only the header is parsed
        // here: that is enough to refuse a wrong format or a huge picture without decoding it. An
        // object that can no longer be read gets the same refusal as a wrong format.
        auto bytes = server_.storage().read(object.path);
        auto header = bytes ? ImageCodec::readHeader(*bytes) : std::nullopt;
        if (!header) invalid("an uploaded selfie is not a JPEG, PNG or WebP picture");
        if (std::size_t(header->width) * std::size_t(header->height) > ImageCodec::defaultMaxPixels)
            invalid("an uploaded selfie is larger than " + std::to_string(ImageCodec::defaultMaxPixels) +
                    " pixels");
        // The storage path is kept, not the address from the request, because trainJob reads the
        // selfies straight from storage.
        selfies.push_back(object.path);
    }
    auto prompts = templates(data);

    std::string modelId = kit::uuidString();
    // The pack first: a pack id already taken must not leave a model behind.
    claimPack(uid, modelId, packId, prompts);
    // The model record must be written before the job is queued: trainJob returns without doing
    // anything when it finds no record.
    server_.documents().set(path(std::string(modelsCollection) + "/" + modelId),
                            Map{{"userId", uid},
                                {"gender", userType == "man" ? "male" : "female"},
                                {"selfies", selfies},
                                {"state", "training"},
                                {"created", now()}});
    server_.jobs().enqueue("generation.train", Map{{"uid", uid}, {"modelId", modelId}, {"packId", packId}});
    kit::log("Training model " + modelId + " with " + std::to_string(selfies.size()) + " selfies");
    return Map{{"body", Map{{"userId", uid}, {"modelId", modelId}}}};
}

// A model that does not exist and a model of another user give the same answer. A model still in
// training is accepted, since packJob can wait for its faces; only a failed one is refused here.
Value Service::sendTrainPack(const std::string& uid, const Value& data, FunctionContext&) {
    requireCaller(data, uid);
    std::string modelId = identifier(data, "modelId");
    std::string packId = identifier(data, "packId");
    auto prompts = templates(data);
    auto model = server_.documents().get(path(std::string(modelsCollection) + "/" + modelId));
    if (!model.exists || model.string("userId") != uid) notFound("no model " + modelId + " of this user");
    if (model.string("state") == "failed") precondition("model " + modelId + " could not be trained");
    claimPack(uid, modelId, packId, prompts);
    server_.jobs().enqueue("generation.pack", Map{{"uid", uid}, {"modelId", modelId}, {"packId", packId}},
                           options_.packSeconds);
    return Map{{"body", Map{{"userId", uid}, {"modelId", modelId}, {"packId", packId}}}};
}

// The model id must match as well as the user, so a pack cannot be fetched through another model.
// Packs that are queued or failed are both reported as not finished. The addresses come in the
// order in which packJob stored the pictures.
Value Service::getResult(const std::string& uid, const Value& data, FunctionContext&) {
    requireCaller(data, uid);
    std::string modelId = identifier(data, "modelId");
    std::string packId = identifier(data, "packId");
    auto pack = server_.documents().get(packPath(uid, packId));
    if (!pack.exists || pack.string("userId") != uid || pack.string("modelId") != modelId)
        notFound("no pack " + packId + " of this model");
    if (pack.string("state") != "done") precondition("pack " + packId + " is not finished");
    List results;
    for (const auto& objectPath : pack.stringList("results")) {
        auto record = server_.storage().metadata(objectPath);
        // The record says the pack is done, so a lost object is the server's own failure and not a
        // refusal of the request; add() lets this exception through.
        if (!record) throw std::runtime_error("a picture of pack " + packId + " is missing: " + objectPath);
        results.push_back(server_.storage().downloadURL(*record));
    }
    return Map{{"body", Map{{"results", results}}}};
}

// Renders within the call, without a job or a record. The result goes under the caller's own
// folder, so its address can be passed to upscale afterwards.
Value Service::imageGenerator(const std::string& uid, const Value& data, FunctionContext&) {
    std::string prompt = text(data, "prompt", maxPromptLength);
    if (blank(prompt)) invalid("\"prompt\" is empty");
    auto width = member(data, "width", Value::Type::integer).asInteger();
    auto height = member(data, "height", Value::Type::integer).asInteger();
    bool known = (width == 512 && height == 512) || (width == 768 && height == 1024) ||
                 (width == 1024 && height == 768);
    if (!known) invalid("the size must be 512 x 512, 768 x 1024 or 1024 x 768");
    auto modelId = member(data, "modelId", Value::Type::integer).asInteger();
    if (modelId < 1 || modelId > 5) invalid("\"modelId\" must be 1 to 5");
    // The seed depends only on the prompt and the model number, so the same request gives the same
    // seed again. The model number has no other effect in this function.
    std::uint64_t seed = fnv1a(prompt, 0xcbf29ce484222325ULL + std::uint64_t(modelId));
    Bitmap picture = renderer_->renderImage({prompt, int(width), int(height), seed});
    std::string objectPath =
        store(uid + "/generated/" + kit::uuidString() + ".jpg",
              ImageCodec::encodeJpeg(picture, 92, renderer_->provenance()), "image/jpeg");
    return Map{{"resultImage", server_.storage().downloadURL(*server_.storage().metadata(objectPath))}};
}

Value Service::upscale(const std::string& uid, const Value& data, FunctionContext&) {
    std::string url = text(data, "imageUrl", 4096);
    // Only checks that the flag is there and is a boolean; its value is read further down for the
    // renderer.
    member(data, "faceEnhance", Value::Type::boolean);
    auto scale = member(data, "scale", Value::Type::integer).asInteger();
    if (!Upscaler::isSupportedScale(int(scale))) invalid("\"scale\" must be 2, 4 or 8");
    if (url.empty()) invalid("\"imageUrl\" is empty");
    ObjectRecord object = callersObject(url, uid, "imageUrl");
    auto bytes = server_.storage().read(object.path);
    if (!bytes) notFound("the picture is gone");
    // The result's size is worked out from the header, before the picture is decoded or enlarged.
    // A 3000 x 2000 source at scale 4 would become 12000 x 8000, which is 96,000,000 pixels and
    // more than the 8192 x 8192 named in the message.
    auto header = ImageCodec::readHeader(*bytes);
    if (!header) invalid("\"imageUrl\" is not a JPEG, PNG or WebP picture");
    std::size_t w = std::size_t(header->width) * scale, h = std::size_t(header->height) * scale;
    if (w * h > Upscaler::maxOutputPixels)
        invalid("the result would be " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels; at most 8192 x 8192 are made");
    Bitmap source = ImageCodec::decode(*bytes);
    // The renderer gets the first chance and may return nothing; then the built-in Upscaler does
    // the work. faceEnhance goes only to the renderer, so it has no effect on that second way.
    auto enlarged = renderer_->upscale({*bytes, &source, int(scale), data["faceEnhance"].asBool()});
    Upscaler::Options how;
    how.method = options_.upscaler;
    std::string jpeg = enlarged ? ImageCodec::encodeJpeg(*enlarged, 92, renderer_->provenance())
                                : Upscaler::upscaleToJpeg(source, int(scale), 92, how);
    std::string objectPath = store(uid + "/upscaled/" + kit::uuidString() + ".jpg", jpeg, "image/jpeg");
    return Map{{"body", Map{{"resultImage",
                             server_.storage().downloadURL(*server_.storage().metadata(objectPath))}}}};
}

// The prompt is parsed here only to refuse a bad one at once; the key frames are thrown away and
// the job receives the original text. The record is written before the job is queued, because
// videoJob does nothing without one.
Value Service::videoGenerator(const std::string& uid, const Value& data, FunctionContext& ctx) {
    std::string prompt = text(data, "animationPrompts", maxPromptLength);
    std::string webhook = text(data, "webhookUrl", 4096);
    std::string error;
    if (!AnimationPrompt::parse(prompt, &error)) invalid("\"animationPrompts\": " + error);
    // The webhook is never called: the only address honoured is this server's own, and the server
    // sends the push itself. Any other address is only noted.
    bool ownWebhook = webhook == ctx.baseURL + "/sendNotificationVideo";
    if (!ownWebhook && !webhook.empty()) kit::log("videoGenerator: ignoring foreign webhook address");
    std::string videoId = kit::uuidString();
    server_.documents().set(
        path(std::string(videosCollection) + "/" + videoId),
        Map{{"userId", uid}, {"prompt", prompt}, {"state", "queued"}, {"created", now()}});
    server_.jobs().enqueue("generation.video", Map{{"uid", uid}, {"videoId", videoId}, {"prompt", prompt}});
    return Map{{"videoId", videoId}, {"result", "queued"}};
}

// Turns the selfies into stored face crops, which are all that later packs need from them. A
// selfie that is gone, or that raises a GenerationError, is skipped, so one bad picture does not
// end the training. Any other exception leaves the job and goes to the queue.
void Service::trainJob(const Value& payload) {
    std::string uid = payload["uid"].asString(), modelId = payload["modelId"].asString();
    auto modelPath = path(std::string(modelsCollection) + "/" + modelId);
    auto model = server_.documents().get(modelPath);
    if (!model.exists) return;
    std::call_once(cropperOnce_, [this] { cropper_ = std::make_unique<FaceCropper>(); });
    List faces;
    int index = 0;
    for (const auto& selfie : model.stringList("selfies")) {
        auto bytes = server_.storage().read(selfie);
        if (!bytes) continue;
        try {
            auto crop = cropper_->crop(ImageCodec::decode(*bytes));
            faces.push_back(store(uid + "/models/" + modelId + "/face-" + std::to_string(index++) + ".jpg",
                                  ImageCodec::encodeJpeg(crop.face, 92, {}), "image/jpeg"));
        } catch (const GenerationError& e) {
            kit::log("Skipping a selfie of model " + modelId + ": " + e.what());
        }
    }
    if (faces.empty()) {
        kit::log("Model " + modelId + " has no usable selfie");
        // Called directly, followed by a normal return, so the queue sees a completed job and does
        // not retry: the same selfies would give the same result.
        trainFailed(payload, "no usable selfie");
        return;
    }
    // The state stays "training" here. A non-empty "faces" list is the sign packJob looks for, so
    // it has to be stored before the pack job is queued.
    server_.documents().merge(modelPath, Map{{"faces", faces}});
    raiseStatus(path("userModels/" + uid + "/models/" + modelId + "/packs/" + payload["packId"].asString()),
                2);
    // The model counts as trained when the first pack's job runs.
    server_.jobs().enqueue("generation.pack", payload, options_.trainingSeconds);
}

// Waits for the model's faces if needed, marks the model ready, renders the pack once and settles
// it. Each step looks at the stored state first, so the job can be run again after a failure at
// any point. Without a pack or model record there is nothing to do and it returns quietly.
void Service::packJob(const Value& payload) {
    std::string uid = payload["uid"].asString(), modelId = payload["modelId"].asString(),
                packId = payload["packId"].asString();
    auto packPath = this->packPath(uid, packId);
    auto pack = server_.documents().get(packPath);
    auto modelPath = path(std::string(modelsCollection) + "/" + modelId);
    auto model = server_.documents().get(modelPath);
    if (!pack.exists || !model.exists) return;
    if (model.string("state") == "failed")
        return failPack(uid, modelId, packId, "the model could not be trained");
    if (model.string("state") == "training" && model.stringList("faces").empty()) {
        // A new pack for a model whose training has not reached its faces yet: the same job waits,
        // for a bounded time.
        Map waiting = payload.asMap();
        // The first waiting run stores its start time in the payload and later runs reuse it, so
        // the limit covers the whole wait and not one round. With trainingSeconds at 60, for
        // example, the pack is given up after 660 seconds.
        double since = payload.contains("waitingSince") ? payload["waitingSince"].asDouble() : nowSeconds();
        if (nowSeconds() - since > options_.trainingSeconds + maxTrainingWaitSeconds)
            return failPack(uid, modelId, packId, "the model's training did not finish");
        waiting["waitingSince"] = Value(since);
        server_.jobs().runAgainLater(2, waiting);
        return;
    }
    // The first pack job that finds faces completes the training: it sets the server's state to
    // "ready" and raises the app's model document to 3. Later packs of the model skip this.
    if (model.string("state") == "training") {
        server_.documents().merge(modelPath, Map{{"state", "ready"}});
        raiseStatus(path("userModels/" + uid + "/models/" + modelId), 3);
    }
    auto appPack = path("userModels/" + uid + "/models/" + modelId + "/packs/" + packId);
    raiseStatus(appPack, 2);

    // A run that comes back after rendering, for instance because settling threw, goes straight to
    // settle() and keeps the stored pictures.
    if (pack.string("state") != "done") {
        std::vector<Bitmap> faces;
        for (const auto& facePath : model.stringList("faces"))
            if (auto bytes = server_.storage().read(facePath)) faces.push_back(ImageCodec::decode(*bytes));
        // Faces were listed but none could be read. Throwing hands the job to the queue's failure
        // handling instead of recording an empty pack as done.
        if (faces.empty()) throw std::runtime_error("model " + modelId + " has no faces");
        List results;
        int n = 0;
        // The file number n runs on across templates while i restarts: two templates of four
        // pictures give files 0 to 7, with i from 0 to 3 twice. Pictures of one template share its
        // seed, and i is what tells the renderer them apart.
        for (const auto& t : templatesFrom(pack.field("prompts"))) {
            for (int i = 0; i < t.imagesPerPrompt; ++i) {
                Bitmap picture = renderer_->renderPortrait(
                    {faces, t.prompt, t.negativePrompt, t.seed, i, packWidth, packHeight});
                results.push_back(store(uid + "/packs/" + packId + "/" + std::to_string(n++) + ".jpg",
                                        ImageCodec::encodeJpeg(picture, 90, renderer_->provenance()),
                                        "image/jpeg"));
            }
        }
        // Written in one merge after all pictures are stored, so getResult sees either no results
        // or the full list. An interrupted run left the state as it was and renders the pack from
        // the start, under the same names.
        server_.documents().merge(packPath,
                                  Map{{"state", "done"}, {"results", results}, {"finished", now()}});
        kit::log("Pack " + packId + " rendered: " + std::to_string(n) + " pictures");
    }
    settle("generation.packStatus", payload.asMap());
}

// Follows packJob's pattern: render only if the record is not done, mark it done, then settle. The
// video id in the scratch file's name keeps different videos apart. The finished file is read
// whole into memory, so its size counts against the server's memory until it is stored.
void Service::videoJob(const Value& payload) {
    std::string uid = payload["uid"].asString(), videoId = payload["videoId"].asString();
    auto videoPath = path(std::string(videosCollection) + "/" + videoId);
    auto video = server_.documents().get(videoPath);
    if (!video.exists) return;
    if (video.string("state") != "done") {
        auto file = options_.scratchFolder / ("lumo-video-" + videoId + ".mp4");
        Renderer::VideoRequest request{payload["prompt"].asString(),
                                       options_.videoSide,
                                       options_.videoSide,
                                       options_.videoFramesPerSecond,
                                       5.0,
                                       file};
        renderer_->renderVideo(request);
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::filesystem::remove(file);
        std::string stored = store(uid + "/" + videoId, bytes.str(), "video/mp4");
        server_.documents().merge(videoPath, Map{{"state", "done"}, {"object", stored}, {"finished", now()}});
    }
    settle("generation.videoStatus", payload.asMap());
}

// The app writes its own pack and video documents after the request's reply, so the server's last
// word (finished or failed) may have to wait for them: one try at once, then one status job that
// tries every second in place (one row however long it waits), for a bounded time.
void Service::settle(const std::string& statusJob, Map payload) {
    bool pack = statusJob == "generation.packStatus";
    if (pack ? trySettlePack(payload) : trySettleVideo(payload)) return;
    // Starts the count that waitAgain uses to lengthen its delays; a payload without it was
    // settled on the first try and never becomes a status job.
    payload["attempt"] = Value(1);
    server_.jobs().enqueue(statusJob, payload, 1);
}

void Service::packStatusJob(const Value& payload) {
    if (trySettlePack(payload)) return;
    waitAgain(payload, "pack " + payload["packId"].asString());
}

void Service::videoStatusJob(const Value& payload) {
    if (trySettleVideo(payload)) return;
    waitAgain(payload, "video " + payload["videoId"].asString());
}

void Service::waitAgain(const Value& payload, const std::string& what) {
    // The app writes its document right after the reply, so the first tries come quickly; after
    // that the waits grow (to a minute), so many documents that never come cost little.
    std::int64_t attempt = payload["attempt"].asInteger() + 1;
    double waited = payload["waited"].asDouble(0);
    // "waited" is missing on the first pass and counts as 0. It adds up the planned delays, not
    // measured time. Giving up returns normally, so the queue does not treat the job as failed.
    if (waited >= maxStatusWaitSeconds) {
        kit::log("The " + what + " is settled, but its document never appeared");
        return;
    }
    // The first call raises attempt from 1 to 2 and waits 2 seconds; then come 4, 8, 16 and 32,
    // and from there 60, since 64 is cut. The first five make 62 seconds, and 29 more of 60 bring
    // the sum to 1802, where the next call stops.
    double delay = std::min(60.0, std::pow(2.0, static_cast<double>(std::min<std::int64_t>(attempt - 1, 6))));
    Map next = payload.asMap();
    next["attempt"] = Value(static_cast<long long>(attempt));
    next["waited"] = Value(waited + delay);
    server_.jobs().runAgainLater(delay, next);
}

// True means nothing is left to do, and false that the app's document is not there yet and the
// caller should try again. Only failPack puts a status into the payload; a pack that rendered
// carries none and takes finishedStatus. The message to the user follows only a raise made by this
// very call, and a failed pack sends none.
bool Service::trySettlePack(const Value& payload) {
    std::string uid = payload["uid"].asString(), modelId = payload["modelId"].asString(),
                packId = payload["packId"].asString();
    auto appPack = path("userModels/" + uid + "/models/" + modelId + "/packs/" + packId);
    if (payload["status"].asInteger(finishedStatus) == failedStatus) return markFailed(appPack);
    // A job that ran twice (its server died after settling) finds the status raised already and
    // sends no second message.
    bool raised = false;
    if (!raiseStatus(appPack, finishedStatus, {}, &raised)) return false;
    if (!raised) return true;
    notify(uid, "Your photos are ready", "Your AI photo pack is ready to view.",
           Map{{"kind", "pack"}, {"modelId", modelId}, {"packId", packId}});
    return true;
}

// Gives the same answers as trySettlePack, but first looks up the stored video, because its
// address has to go on the app's document.
bool Service::trySettleVideo(const Value& payload) {
    std::string uid = payload["uid"].asString(), videoId = payload["videoId"].asString();
    auto appVideo = path("videoModels/" + uid + "/models/" + videoId);
    if (payload["status"].asInteger(finishedStatus) == failedStatus) return markFailed(appVideo);
    auto video = server_.documents().get(path(std::string(videosCollection) + "/" + videoId));
    auto record = server_.storage().metadata(video.string("object"));
    if (!record) return true; // deleted by the user meanwhile
    bool raised = false;
    // The address is written in the same update as the status, so an app that sees the finished
    // status also finds the video's address.
    if (!raiseStatus(appVideo, finishedStatus, Map{{"videoUrl", server_.storage().downloadURL(*record)}},
                     &raised))
        return false;
    if (!raised) return true;
    notify(uid, "Your video is ready", "Your AI video is ready to watch.",
           Map{{"kind", "video"}, {"videoId", videoId}});
    return true;
}

// Records the failure on the server first and for the app second. The failed status travels in the
// payload, so a status job that runs much later still knows to mark the pack failed. The record is
// checked before the merge, so that only an existing pack is updated.
void Service::failPack(const std::string& uid, const std::string& modelId, const std::string& packId,
                       const std::string& reason) {
    auto pack = packPath(uid, packId);
    if (server_.documents().get(pack).exists)
        server_.documents().merge(pack, Map{{"state", "failed"}, {"error", reason}, {"finished", now()}});
    kit::log("Pack " + packId + " failed: " + reason);
    settle("generation.packStatus", Map{{"uid", uid},
                                        {"modelId", modelId},
                                        {"packId", packId},
                                        {"status", Value(static_cast<long long>(failedStatus))}});
}

// Reached from the queue when training fails for good, and directly from trainJob when no selfie
// is usable. The model's "failed" state makes sendTrainPack refuse new packs and makes pack jobs
// already waiting for this model fail on their next run.
void Service::trainFailed(const Value& payload, const std::string& error) {
    std::string uid = payload["uid"].asString(), modelId = payload["modelId"].asString();
    auto modelPath = path(std::string(modelsCollection) + "/" + modelId);
    if (server_.documents().get(modelPath).exists)
        server_.documents().merge(modelPath, Map{{"state", "failed"}, {"error", error}});
    markFailed(path("userModels/" + uid + "/models/" + modelId));
    failPack(uid, modelId, payload["packId"].asString(), "the model could not be trained: " + error);
}

void Service::packFailed(const Value& payload, const std::string& error) {
    failPack(payload["uid"].asString(), payload["modelId"].asString(), payload["packId"].asString(), error);
}

// Does for a video what failPack does for a pack: the server's record first, then the app's
// document through settle, with the failed status in the payload.
void Service::videoFailed(const Value& payload, const std::string& error) {
    std::string uid = payload["uid"].asString(), videoId = payload["videoId"].asString();
    auto videoPath = path(std::string(videosCollection) + "/" + videoId);
    if (server_.documents().get(videoPath).exists)
        server_.documents().merge(videoPath, Map{{"state", "failed"}, {"error", error}});
    kit::log("Video " + videoId + " failed: " + error);
    settle("generation.videoStatus",
           Map{{"uid", uid}, {"videoId", videoId}, {"status", Value(static_cast<long long>(failedStatus))}});
}

// A drawn stand-in face for the catalogue's sample pictures (no real person is shown).
Bitmap sampleFace(bool female) {
    // The same gender choice also picks the "woman" or "man" prompt in seedCatalogue, so the
    // picture and the text agree.
    return standInFace(/*longHair=*/female);
}

struct CatalogueEntry {
    const char* category;
    const char* prompt;
};

// The order counts. Each id contains the entry's position in the whole table, from
// "female-business-1" to "female-vintage-8", and the table is used once per gender, giving 16
// entries. An entry inserted in the middle renumbers those after it, and a picture already stored
// under such an id would be reused.
constexpr CatalogueEntry catalogue[] = {
    {"business", "professional headshot in a grey suit, studio lighting, office background"},
    {"business", "corporate portrait, city skyline behind, soft daylight, in a analog style"},
    {"fantasy", "portrait as an elf in a magical forest, glowing flowers, in a digital art style"},
    {"fantasy", "portrait as a knight under a starry night sky, in a oil painting"},
    {"cyberpunk", "portrait in a neon city at night, rain, in a cyberpunk style"},
    {"cyberpunk", "portrait with a synthwave sunset, retro grid, in a synthwave style"},
    {"vintage", "portrait from the nineteen twenties, in a vintage style"},
    {"vintage", "portrait as an explorer with brass goggles and gears, in a steampunk style"},
};

// Set in the store once the catalogue is written; a changed catalogue takes a new marker, so it is
// written again (whole) by the first server that has it.
constexpr const char* catalogueMarker = "catalogue-1";

// Pictures are stored one by one, while the documents are collected and written together at the
// end with the marker. A run that stops halfway therefore leaves only pictures behind, and the
// next run picks them up.
bool Service::seedCatalogue() {
    // A restart renders nothing either.
    if (server_.store().meta(catalogueMarker)) return false;
    auto offline = makeRenderer({});
    Renderer& catalogueRenderer = *offline;
    std::vector<std::pair<cloud::Path, cloud::Fields>> entries;
    for (const char* gender : {"female", "male"}) {
        int n = 0;
        for (const auto& entry : catalogue) {
            std::string id = std::string(gender) + "-" + entry.category + "-" + std::to_string(++n);
            std::string objectPath = "catalogue/" + id + ".jpg";
            // Pictures of an interrupted earlier run are kept (they are the same).
            auto record = server_.storage().metadata(objectPath);
            // Taken from the id, so each run computes the same seed, from 0 to 99999, and the
            // document agrees with a picture kept from an earlier run.
            std::int64_t seed = std::int64_t(fnv1a(id) % 100000);
            // The std::string matters: comparing two const char* would compare addresses and not
            // the words.
            std::string prompt =
                std::string(gender == std::string("female") ? "woman, " : "man, ") + entry.prompt;
            if (!record) {
                // Built-in content: always the offline renderer, so an engine that is down at start
                // leaves no empty catalogue behind.
                Bitmap picture =
                    catalogueRenderer.renderPortrait({{sampleFace(gender == std::string("female"))},
                                                      prompt,
                                                      "blurry, deformed",
                                                      seed,
                                                      0,
                                                      240,
                                                      320});
                store(objectPath, ImageCodec::encodeJpeg(picture, 85), "image/jpeg");
                // store() returns only the path, and the download address below needs the object's
                // full record, so it is read back.
                record = server_.storage().metadata(objectPath);
                if (!record) throw std::runtime_error("cannot store " + objectPath);
            }
            entries.emplace_back(path("realisticAiCategories/" + id),
                                 Map{{"gender", gender},
                                     {"imageUrl", server_.storage().downloadURL(*record)},
                                     {"category", entry.category},
                                     {"prompt", prompt},
                                     {"negativePrompt", "blurry, deformed, extra fingers"},
                                     {"imagesPerPrompt", 4},
                                     {"seed", Value(static_cast<long long>(seed))}});
        }
    }
    // Every entry or none, and only one writer when several servers start on one store.
    return server_.documents().setAllOnce(catalogueMarker, entries);
}

void Service::install() {
    // The handlers share ownership of the service, so it lives exactly as long as the server's
    // registry and job queue that call into it.
    add("sendTrain", [this](auto& uid, auto& data, auto& ctx) { return sendTrain(uid, data, ctx); });
    add("sendTrainPack", [this](auto& uid, auto& data, auto& ctx) { return sendTrainPack(uid, data, ctx); });
    add("getResult", [this](auto& uid, auto& data, auto& ctx) { return getResult(uid, data, ctx); });
    add("imageGenerator",
        [this](auto& uid, auto& data, auto& ctx) { return imageGenerator(uid, data, ctx); });
    add("upscale", [this](auto& uid, auto& data, auto& ctx) { return upscale(uid, data, ctx); });
    add("videoGenerator",
        [this](auto& uid, auto& data, auto& ctx) { return videoGenerator(uid, data, ctx); });
    // The names must match those passed to enqueue() exactly. Training, pack and video jobs have a
    // second handler for failure, which tells the app through its documents. The two status jobs
    // have none: they end by themselves when the waiting time is used up.
    auto& jobs = server_.jobs();
    auto self = shared_from_this();
    jobs.addHandler(
        "generation.train", [self](const Value& p) { self->trainJob(p); },
        [self](const Value& p, const std::string& error) { self->trainFailed(p, error); });
    jobs.addHandler(
        "generation.pack", [self](const Value& p) { self->packJob(p); },
        [self](const Value& p, const std::string& error) { self->packFailed(p, error); });
    jobs.addHandler("generation.packStatus", [self](const Value& p) { self->packStatusJob(p); });
    jobs.addHandler(
        "generation.video", [self](const Value& p) { self->videoJob(p); },
        [self](const Value& p, const std::string& error) { self->videoFailed(p, error); });
    jobs.addHandler("generation.videoStatus", [self](const Value& p) { self->videoStatusJob(p); });
    // Also the retry of a catalogue that could not be written at start (and a job queued by an
    // older server).
    jobs.addHandler("generation.seedCatalogue", [self](const Value&) { self->seedCatalogue(); });
    // Once the server has its address, which the sample pictures' addresses contain, and before it
    // answers: the first query sees the whole catalogue.
    server_.beforeServing([self] {
        // Nothing may escape from here for want of sample pictures: an error is logged and the
        // work goes to a job. Queueing can fail too, hence the inner try. The marker is then still
        // unset, so a later start does the work.
        try {
            self->seedCatalogue();
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: the sample catalogue could not be written (") + e.what() +
                     "); trying again in the background");
            try {
                self->server_.jobs().enqueue("generation.seedCatalogue", Map{});
            } catch (const std::exception&) {
                // The next start tries again.
            }
        }
    });
    // Queue positions: these callables queue work on the job queue's one thread.
    const std::vector<std::string> work{"generation.train", "generation.pack", "generation.video"};
    // The other three callables do their work inside the call and put nothing on the queue, so
    // they have no position to report.
    for (const char* name : {"sendTrain", "sendTrainPack", "videoGenerator"})
        server_.functions().countJobsAs(name, work);
}

// The whole text must be a number of zero or more: "90" and "1.5" are taken, while "90s", "abc",
// "-5" and an empty variable give the fallback. The end pointer is what tells a complete number
// from one with text behind it.
double seconds(const char* name, double fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    double parsed = std::strtod(value, &end);
    return end && *end == '\0' && parsed >= 0 ? parsed : fallback;
}

} // namespace

// Only the two delays can be set this way; the other options keep their defaults. A zero delay is
// accepted.
GenerationOptions GenerationOptions::fromEnvironment() {
    GenerationOptions options;
    options.trainingSeconds = seconds("LUMO_TRAINING_SECONDS", options.trainingSeconds);
    options.packSeconds = seconds("LUMO_PACK_SECONDS", options.packSeconds);
    return options;
}

void install(Server& server) {
    install(server, GenerationOptions::fromEnvironment());
}

// This shared_ptr is gone when the statement ends. The service lives on only through the copies
// that install() placed in the registered handlers.
void install(Server& server, GenerationOptions options) {
    std::make_shared<Service>(server, std::move(options))->install();
}

} // namespace server::generation
