/*
 * Answers the API's HTTP requests: it routes by path and method, checks the bearer token and the
 * request rate, and applies the access rules before it touches documents, objects or functions.
 * handle either answers at once or returns a FunctionCall, ListenCall or Download for its caller
 * to carry out; a FunctionCall is finished by callFunction. Streamed uploads have a second entry,
 * where beginUpload judges the header and hands out a writer, and storage commits the writer it
 * finds in request.upload. The per-user request counts are shared between requests and guarded by
 * requestsMutex_. The text of a caught exception goes to the log at most, not to the client.
 */
#include "Server/Api.h"

#include "Cloud/Json.h"
#include "Kit/Foundation/Log.h"
#include "Server/AccessRules.h"
#include "Server/Accounts.h"
#include "Server/HttpDownload.h"
#include "Server/JsonText.h"
#include "Server/ObjectStore.h"
#include "Server/Store.h"
#include "Server/UrlCoding.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <exception>

namespace server {

namespace {

using nlohmann::json;

HttpResponse ok(const json& body) {
    return HttpResponse{200, "application/json", jsonText(body), {}};
}

HttpResponse badRequest(const std::string& message) {
    return Api::error(400, "INVALID_ARGUMENT", message);
}
HttpResponse forbidden(const std::string& message) {
    return Api::error(403, "PERMISSION_DENIED", message);
}
HttpResponse notFound(const std::string& message) {
    return Api::error(404, "NOT_FOUND", message);
}
HttpResponse methodNotAllowed() {
    return Api::error(405, "METHOD_NOT_ALLOWED", "method not allowed");
}

// A request body as a JSON object; an empty body counts as {} where `emptyIsObject`.
std::optional<json> bodyObject(const HttpRequest& request, std::string* error, bool emptyIsObject = false) {
    // Function calls ask for this, so a call without arguments needs no body. Elsewhere an empty
    // body goes to the parser like any other text.
    if (request.body.empty() && emptyIsObject) return json::object();
    auto parsed = cloud::json::parse(request.body, error);
    if (!parsed) return std::nullopt;
    // An array or a bare number is valid JSON too, but the callers look up members by name, so
    // only an object gets through.
    if (!parsed->is_object()) {
        *error = "the body must be a JSON object";
        return std::nullopt;
    }
    return parsed;
}

// Sets the error in both failing cases, a missing member and one of the wrong type, so the caller
// can send it on as it is.
std::optional<cloud::Fields> fieldsOf(const json& body, std::string* error) {
    auto found = body.find("fields");
    if (found == body.end()) {
        *error = "missing \"fields\"";
        return std::nullopt;
    }
    auto fields = cloud::json::fieldsFromJson(*found);
    if (!fields) *error = "\"fields\" must be an object";
    return fields;
}

json documentJson(const cloud::DocumentSnapshot& document) {
    return cloud::json::documentToJson(document);
}

json documentsJson(const std::vector<cloud::DocumentSnapshot>& documents) {
    // Made an array explicitly: a default json is null, so an empty result would be sent as null
    // instead of [].
    json list = json::array();
    for (const auto& d : documents)
        list.push_back(documentJson(d));
    return json{{"documents", std::move(list)}};
}

// "Bearer TOKEN" (scheme case-insensitive); empty when absent or of another scheme.
std::string bearerToken(const std::string& authorization) {
    // Kept in lower case because each character of the header is lowered before it is compared. A
    // header no longer than the scheme has no token, and spaces around the token are dropped, so
    // "Bearer   abc " gives "abc".
    const std::string scheme = "bearer ";
    if (authorization.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i]) return {};
    std::string token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.erase(token.begin());
    while (!token.empty() && token.back() == ' ')
        token.pop_back();
    return token;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // With position 0, rfind can match only at the very start, so the rest of the text is not
    // searched.
    return text.rfind(prefix, 0) == 0;
}

// Accepts 1 to 128 letters, digits, underscores and hyphens. The loop variable is an unsigned char
// because std::isalnum is undefined for negative values, which bytes above 127 can have as plain
// char.
bool isFunctionName(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

// Builds a query from its parts, checking each; nullopt with the reason otherwise.
std::optional<cloud::Query> makeQuery(const std::string& collection,
                                      const std::optional<std::string>& whereField,
                                      const std::optional<cloud::Value>& whereEquals,
                                      const std::optional<std::string>& orderField, bool descending,
                                      const std::optional<std::int64_t>& limit, std::string* error) {
    auto path = cloud::Path::parse(collection, error);
    if (!path) return std::nullopt;
    if (!path->isCollection()) {
        *error = "not a collection path: " + collection;
        return std::nullopt;
    }
    if (!isValidUtf8(collection)) {
        *error = "path is not UTF-8";
        return std::nullopt;
    }
    // Built from the parsed path and not from the raw text, so the access rules and the store work
    // on the same spelling.
    cloud::Query query(path->string());
    // True when exactly one of the two is given. Past this point both are set or neither is, which
    // is why whereEquals is dereferenced below without a test of its own.
    if (whereField.has_value() != whereEquals.has_value()) {
        *error = "a condition needs both a field and a value";
        return std::nullopt;
    }
    // Each builder call returns the extended query, so the result has to be assigned back or the
    // condition would be lost.
    if (whereField) query = query.whereEqualTo(*whereField, *whereEquals);
    if (orderField) query = query.orderBy(*orderField, descending);
    if (limit) {
        if (*limit < 0) {
            *error = "limit must not be negative";
            return std::nullopt;
        }
        query = query.limit(*limit);
    }
    // Comes last so that it judges the finished combination of condition, order and limit. It
    // fills the error itself, so nothing is added here.
    if (!query.validate(error)) return std::nullopt;
    return query;
}

} // namespace

Api::Api(Store& store, Accounts& accounts, Documents& documents, ObjectStore& storage,
         FunctionRegistry& functions, FunctionContext& context, cloud::Value::Map config)
    : store_(store), accounts_(accounts), documents_(documents), storage_(storage), functions_(functions),
      context_(context), config_(std::move(config)) {}

// Gives the status word for an HTTP code. Codes without a case of their own fall into two groups:
// 502 becomes INTERNAL and 409 becomes INVALID_ARGUMENT.
std::string Api::statusName(int http) {
    switch (http) {
    case 400:
        return "INVALID_ARGUMENT";
    case 401:
        return "UNAUTHENTICATED";
    case 403:
        return "PERMISSION_DENIED";
    case 404:
        return "NOT_FOUND";
    case 405:
        return "METHOD_NOT_ALLOWED";
    case 408:
        return "DEADLINE_EXCEEDED";
    case 413:
    case 429:
    case 431:
        return "RESOURCE_EXHAUSTED";
    case 501:
        return "UNIMPLEMENTED";
    case 503:
        return "UNAVAILABLE";
    default:
        return http >= 500 ? "INTERNAL" : "INVALID_ARGUMENT";
    }
}

HttpResponse Api::tooMany(double retryAfterSeconds, const std::string& message) {
    auto response = error(429, "RESOURCE_EXHAUSTED", message);
    // Retry-After is sent in whole seconds, so the wait is rounded up and is at least 1: 0.2 gives
    // 1 and 12.3 gives 13. Rounding down would invite the client back too early.
    auto seconds = static_cast<long long>(std::ceil(std::max(1.0, retryAfterSeconds)));
    response.headers.emplace_back("Retry-After", std::to_string(seconds));
    return response;
}

// Counts one request of the user and returns 0 when it may go on, otherwise the seconds until the
// window ends. With a limit of 60 and a window started at second 100, the 61st request at second
// 130 gets 100 + 60 - 130 = 30. A limit of 0 or less turns the counting off.
double Api::countRequest(const std::string& uid) {
    if (limits_.requestsPerUserPerMinute <= 0) return 0;
    // The steady clock does not jump when the system time is set, so a window can be neither cut
    // short nor stretched by that.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Held until the return, because the sweep, the lookup and the count below have to be one step
    // for requests that run at the same time.
    std::lock_guard lock(requestsMutex_);
    // Finished minutes are dropped now and then, so the map holds only the users of this minute.
    if (requests_.size() > 4096)
        std::erase_if(requests_, [&](const auto& entry) { return entry.second.first + 60 <= now; });
    // References into the map, so the assignments below change the stored entry. A user who is not
    // in the map gets a new entry with a count of 0.
    auto& [start, count] = requests_[uid];
    if (start + 60 <= now) {
        start = now;
        count = 0;
    }
    // A refused request is not counted and does not move the start, so a client that keeps trying
    // does not lengthen its own wait. The result is above 0 here because finished windows were
    // restarted just above, and callers rely on that to tell a refusal from 0.
    if (count >= limits_.requestsPerUserPerMinute) return start + 60 - now;
    ++count;
    return 0;
}

HttpResponse Api::error(int http, const std::string& status, const std::string& message) {
    json body = {{"error", {{"status", status}, {"message", message}}}};
    return HttpResponse{http, "application/json", jsonText(body), {}};
}

// A server-sent event named "error", which lets the client tell it from the snapshots, as those
// carry no event name. The blank line at the end is what completes an event in that format.
std::string Api::errorEvent(const std::string& status, const std::string& message) {
    json body = {{"error", {{"status", status}, {"message", message}}}};
    return "event: error\ndata: " + jsonText(body) + "\n\n";
}

// Each event holds the whole list of documents, in the same form as the answer to a query, so the
// client can replace what it has.
std::string Api::snapshotEvent(const std::vector<cloud::DocumentSnapshot>& documents) {
    return "data: " + jsonText(documentsJson(documents)) + "\n\n";
}

// Judges an upload by its header alone and returns either the refusal or the writer for the body.
// The checks run from cheap to costly, and the writer is created last, so a refused upload leaves
// nothing begun.
std::variant<HttpResponse, std::shared_ptr<ObjectWriter>>
Api::beginUpload(const HttpRequest& header, std::optional<std::uint64_t> contentLength) {
    try {
        auto target = url::parseTarget(header.target);
        if (!target) return badRequest("malformed request target");
        const std::string token = bearerToken(header.authorization);
        if (token.empty()) return error(401, "UNAUTHENTICATED", "missing bearer token");
        auto uid = accounts_.authenticate(token);
        if (!uid) return error(401, "UNAUTHENTICATED", "invalid token");
        if (double wait = countRequest(*uid)) return tooMany(wait, "too many requests");
        std::string error;
        // Cuts off the prefix by length without looking at it, so this must be called only for
        // targets that isUpload accepts.
        auto path = url::decodePath(target->path.substr(std::string("/v1/storage/").size()), &error);
        if (!path) return badRequest("invalid path: " + error);
        const std::string key = path->string();
        if (!AccessRules::storage(*uid, *path)) return forbidden("not allowed to access " + key);
        if (header.contentType.size() > 255) return badRequest("Content-Type too long");
        // Without a Content-Length the size is not known yet and this test is skipped. storage
        // tests the limit again with the bytes that were really written.
        if (contentLength && limits_.maxStoredBytesPerUser > 0) {
            auto before = storage_.metadata(key);
            // An object already stored under the key is replaced, so its size is taken off first:
            // 900 bytes stored, 300 of them in the old object, and an upload of 200 make 800.
            std::int64_t after = store_.storedBytes(*uid) - (before ? before->size : 0) +
                                 static_cast<std::int64_t>(*contentLength);
            if (after > limits_.maxStoredBytesPerUser)
                return tooMany(3600, "this account has no room left for the upload");
        }
        auto writer = storage_.create(key, &error);
        if (!writer) return badRequest(error);
        return std::shared_ptr<ObjectWriter>(std::move(writer));
    } catch (const StorageFull&) {
        return Api::error(503, "UNAVAILABLE", "the server has no room left to store this");
    } catch (const std::exception& e) {
        kit::log(std::string("lumo-server: upload failed: ") + e.what());
        return Api::error(500, "INTERNAL", "internal error");
    }
}

HttpResponse Api::health() const {
    // For load balancers: a quick read of the store and a look at the objects' folder. The reason
    // goes to the log, not to whoever asks.
    auto check = [](const char* what, const auto& probe) -> std::string {
        try {
            probe();
            return "ok";
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: health check: the ") + what +
                     " cannot be reached: " + e.what());
            return "unavailable";
        }
    };
    // Both probes run even when the first one fails, so the answer shows the state of each. One
    // failure is enough to turn the whole answer into a 503.
    std::string store = check("store", [this] { store_.ping(); });
    std::string objects = check("object storage", [this] { storage_.ping(); });
    bool healthy = store == "ok" && objects == "ok";
    auto response = ok({{"status", healthy ? "ok" : "unavailable"}, {"store", store}, {"objects", objects}});
    if (!healthy) response.status = 503;
    return response;
}

// Looks at the raw target, before it is parsed or decoded, so it can be asked as soon as the
// request line is known.
bool Api::isUpload(const std::string& method, const std::string& target) {
    return method == "PUT" && startsWith(target, "/v1/storage/");
}

// The order of the branches matters: health, sign-up, configuration and downloads with a token of
// their own come before the bearer check, and everything after it can rely on a valid uid.
ApiAction Api::handle(const HttpRequest& request) {
    try {
        auto target = url::parseTarget(request.target);
        if (!target) return badRequest("malformed request target");
        const std::string& path = target->path;
        const std::string& method = request.method;

        if (path == "/healthz") {
            if (method != "GET") return methodNotAllowed();
            return health();
        }
        if (path == "/v1/accounts:signInAnonymously") {
            if (method != "POST") return methodNotAllowed();
            // A limit of 0 turns this off. The hit is counted per address over 3600 seconds and
            // before the account is made, so a refused sign-up creates nothing. As with
            // countRequest, any value other than 0 is the wait in seconds.
            if (limits_.signUpsPerAddressPerHour > 0) {
                if (double wait = store_.countHit("signup:" + request.clientAddress, 3600,
                                                  limits_.signUpsPerAddressPerHour))
                    return tooMany(wait, "too many sign-ups from this address");
            }
            auto signIn = accounts_.signInAnonymously();
            return ok({{"uid", signIn.uid}, {"token", signIn.token}});
        }
        // The remote configuration holds nothing private, and the app reads it on its first start
        // before its sign-in has finished.
        if (path == "/v1/config") {
            if (method != "GET") return methodNotAllowed();
            return ok({{"values", cloud::json::toJson(cloud::Value(config_))}});
        }

        const std::string storagePrefix = "/v1/storage/";
        const std::string token = bearerToken(request.authorization);
        // A download URL carries its own token and needs no account.
        if (startsWith(path, storagePrefix) && (method == "GET" || method == "HEAD") &&
            target->query.count("token")) {
            std::string error;
            auto objectPath = url::decodePath(path.substr(storagePrefix.size()), &error);
            if (!objectPath) return badRequest("invalid path: " + error);
            // A wrong token and a missing object answer the same.
            auto object = storage_.metadata(objectPath->string());
            if (!object || !ObjectStore::tokenMatches(*object, target->query.at("token")))
                return notFound("no object at " + objectPath->string());
            return download(request, *object, objectPath->string());
        }

        // Paths outside /v1/ get their 404 without a token. An unknown path below /v1/ first needs
        // a valid one, as its 404 is at the end of the branches.
        if (!startsWith(path, "/v1/")) return notFound("no such endpoint");
        if (token.empty()) return error(401, "UNAUTHENTICATED", "missing bearer token");
        auto uid = accounts_.authenticate(token);
        if (!uid) return error(401, "UNAUTHENTICATED", "invalid token");
        // Comes after the token check because the count is kept per uid, and before the routing so
        // that every endpoint below shares one limit.
        if (double wait = countRequest(*uid)) return tooMany(wait, "too many requests");

        const std::string documentsPrefix = "/v1/documents/";
        const std::string functionsPrefix = "/v1/functions/";
        if (startsWith(path, documentsPrefix)) {
            auto merge = target->query.find("merge");
            // Only the exact text "true" counts; any other value means no merge. The flag has an
            // effect on PUT alone, since PATCH is always an update.
            bool merging = merge != target->query.end() && merge->second == "true";
            return documents(request, *uid, path.substr(documentsPrefix.size()), merging);
        }
        if (path == "/v1/query") {
            if (method != "POST") return methodNotAllowed();
            return query(request, *uid);
        }
        if (path == "/v1/listen") {
            if (method != "GET") return methodNotAllowed();
            return listen(*uid, target->query);
        }
        if (startsWith(path, functionsPrefix)) {
            if (method != "POST") return methodNotAllowed();
            std::string name = path.substr(functionsPrefix.size());
            if (!isFunctionName(name) || !functions_.contains(name))
                return notFound("no function named " + name);
            std::string error;
            auto body = bodyObject(request, &error, true);
            if (!body) return badRequest(error);
            // Work that queues jobs is refused while the caller has that much queued already.
            auto kinds = functions_.jobKindsOf(name);
            if (!kinds.empty()) {
                if (limits_.maxQueuedJobsPerUser > 0 &&
                    store_.queuedJobs(*uid) >= limits_.maxQueuedJobsPerUser)
                    return tooMany(60, "too much work queued for this account");
                for (const auto& kind : kinds)
                    if (limits_.maxQueuedJobsPerKind > 0 &&
                        store_.queuedJobs(*uid, kind) >= limits_.maxQueuedJobsPerKind)
                        return tooMany(60, "too much work of this kind queued for this account");
            }
            auto data = body->find("data");
            // Matched by the endCall in callFunction, so it stands after the last refusal:
            // returning an error after this line would leave the call counted as running.
            functions_.beginCall(name);
            // The function does not run here; the caller of handle passes this on to callFunction.
            // A body without "data" gives the function a default value and is no error.
            return FunctionCall{name, *uid,
                                data == body->end() ? cloud::Value() : cloud::json::fromJson(*data)};
        }
        // uid travels as an optional but is set here, and storage dereferences it without a test.
        if (startsWith(path, storagePrefix))
            return storage(request, uid, path.substr(storagePrefix.size()), target->query);
        if (path == "/v1/accounts:delete") {
            if (method != "POST") return methodNotAllowed();
            if (!userDeleter_) return error(501, "UNIMPLEMENTED", "deleting accounts is not available");
            auto removed = userDeleter_(*uid);
            return ok({{"deleted",
                        {{"documents", removed.documents.size()}, {"objects", removed.objects.size()}}}});
        }
        // Both endpoints share one handler, and the last argument tells it whether this is an
        // event or a user property.
        if (path == "/v1/analytics/events" || path == "/v1/analytics/userProperties") {
            if (method != "POST") return methodNotAllowed();
            return analytics(request, *uid, path == "/v1/analytics/events");
        }
        return notFound("no such endpoint");
    } catch (const UserGone&) {
        return error(401, "UNAUTHENTICATED", "the account was deleted");
    } catch (const StorageFull& e) {
        // Nothing of the request was kept; what was stored before is as it was.
        kit::log(std::string("lumo-server: ") + request.method + " failed: " + e.what());
        return error(503, "UNAVAILABLE", "the server has no room left to store this");
    } catch (const std::exception& e) {
        kit::log(std::string("lumo-server: ") + request.method + " failed: " + e.what());
        return error(500, "INTERNAL", "internal error");
    }
}

HttpResponse Api::documents(const HttpRequest& request, const std::string& uid,
                            const std::string& encodedPath, bool merge) {
    std::string error;
    auto path = url::decodePath(encodedPath, &error);
    if (!path) return badRequest("invalid path: " + error);
    if (!path->isDocument()) return badRequest("not a document path: " + path->string());
    const std::string& method = request.method;

    if (method == "GET") {
        // Someone else's document answers exactly as a missing one, so reads reveal nothing about
        // what exists outside the caller's own data.
        const auto missing = notFound("no document at " + path->string());
        auto rule = AccessRules::read(uid, *path);
        if (rule == AccessRules::Rule::deny) return missing;
        auto document = documents_.get(*path);
        if (!document.exists) return missing;
        if (rule == AccessRules::Rule::ownerField && !AccessRules::ownedBy(uid, document)) return missing;
        return ok(documentJson(document));
    }

    if (method != "PUT" && method != "PATCH" && method != "DELETE") return methodNotAllowed();
    // The rule is settled before the body is read, so a caller without access gets a 403 whatever
    // the body holds.
    auto rule = AccessRules::write(uid, *path);
    if (rule == AccessRules::Rule::deny) return forbidden("not allowed to write " + path->string());
    // Stays empty when the rule is allow, since the path alone has then proved the caller's right.
    Documents::WriteCheck check;
    if (rule == AccessRules::Rule::ownerField) {
        // Looks at the document before and after the write. Creating needs a "userId" equal to the
        // caller in the result, changing needs it on both sides, so a document can be neither
        // taken over nor handed to someone else, and a removal leaves nothing to check afterwards.
        // uid is captured by reference, which holds because the check is used within this call.
        check = [&uid](const cloud::DocumentSnapshot& before, const cloud::DocumentSnapshot& after) {
            if (before.exists && !AccessRules::ownedBy(uid, before)) return false;
            return !after.exists || AccessRules::ownedBy(uid, after);
        };
    }

    if (method == "DELETE") {
        auto outcome = documents_.remove(*path, check);
        // Only a denial is singled out; every other outcome, notFound included, is answered with
        // {}.
        if (outcome == Documents::Outcome::denied)
            return forbidden("not allowed to delete " + path->string());
        return ok(json::object());
    }

    auto body = bodyObject(request, &error);
    if (!body) return badRequest(error);
    auto fields = fieldsOf(*body, &error);
    if (!fields) return badRequest(error);
    // PATCH updates, PUT with merge=true merges and a plain PUT sets. What each of them does with
    // the existing fields is up to Documents.
    auto kind = method == "PATCH" ? Documents::WriteKind::update
                                  : (merge ? Documents::WriteKind::merge : Documents::WriteKind::set);
    cloud::DocumentSnapshot written;
    switch (documents_.write(*path, kind, std::move(*fields), check, &written)) {
    case Documents::Outcome::ok:
        return ok(documentJson(written));
    case Documents::Outcome::notFound:
        return notFound("no document at " + path->string());
    // Leaves the switch for the 403 below it.
    case Documents::Outcome::denied:
        break;
    }
    return forbidden("not allowed to write " + path->string());
}

HttpResponse Api::query(const HttpRequest& request, const std::string& uid) {
    std::string error;
    auto body = bodyObject(request, &error);
    if (!body) return badRequest(error);
    auto collection = body->find("collection");
    if (collection == body->end() || !collection->is_string())
        return badRequest("\"collection\" must be a text");

    std::optional<std::string> whereField, orderField;
    std::optional<cloud::Value> whereEquals;
    std::optional<std::int64_t> limit;
    bool descending = false;
    // A null "where", "orderBy" or "limit" is treated like an absent one, so clients may send all
    // the members every time.
    if (auto where = body->find("where"); where != body->end() && !where->is_null()) {
        if (!where->is_object() || !where->contains("field") || !(*where)["field"].is_string() ||
            !where->contains("equals"))
            return badRequest("\"where\" must be {\"field\", \"equals\"}");
        whereField = (*where)["field"].get<std::string>();
        // Only the presence of "equals" was tested, so an explicit null is a value to compare with
        // and does not drop the condition.
        whereEquals = cloud::json::fromJson((*where)["equals"]);
    }
    if (auto order = body->find("orderBy"); order != body->end() && !order->is_null()) {
        if (!order->is_object() || !order->contains("field") || !(*order)["field"].is_string())
            return badRequest("\"orderBy\" must be {\"field\", \"descending\"}");
        orderField = (*order)["field"].get<std::string>();
        if (auto d = order->find("descending"); d != order->end() && !d->is_null()) {
            if (!d->is_boolean()) return badRequest("\"descending\" must be true or false");
            descending = d->get<bool>();
        }
    }
    if (auto l = body->find("limit"); l != body->end() && !l->is_null()) {
        // A number written with a fraction is refused, even 10.0, because JSON parsing keeps it as
        // a floating-point value.
        if (!l->is_number_integer()) return badRequest("\"limit\" must be an integer");
        limit = l->get<std::int64_t>();
    }
    auto query = makeQuery(collection->get<std::string>(), whereField, whereEquals, orderField, descending,
                           limit, &error);
    if (!query) return badRequest(error);
    // The rules are asked about the finished query, because for userVideoId the answer depends on
    // its condition: without "userId" equal to the caller it is a 403.
    if (!AccessRules::query(uid, *query)) return forbidden("not allowed to read " + query->collection());
    return ok(documentsJson(documents_.query(*query)));
}

ApiAction Api::listen(const std::string& uid, const std::map<std::string, std::string>& parameters) {
    auto get = [&](const char* key) -> std::optional<std::string> {
        auto found = parameters.find(key);
        if (found == parameters.end()) return std::nullopt;
        return found->second;
    };
    std::string error;
    auto document = get("document");
    auto collection = get("collection");
    // Equal means both are given or neither is, and each of these is refused. Past the document
    // branch below, collection is therefore certain to be set.
    if (document.has_value() == collection.has_value())
        return badRequest("give either \"document\" or \"collection\"");

    if (document) {
        auto path = cloud::Path::parse(*document, &error);
        if (!path) return badRequest("invalid path: " + error);
        if (!path->isDocument() || !isValidUtf8(*document))
            return badRequest("not a document path: " + *document);
        auto rule = AccessRules::read(uid, *path);
        if (rule == AccessRules::Rule::deny) return forbidden("not allowed to read " + path->string());
        // Someone else's document is filtered out of the stream: it looks like a missing one.
        std::optional<std::string> required;
        // Passed on with the call because ownership can be seen only in the document's content,
        // which is not read here and may change while the listener is open.
        if (rule == AccessRules::Rule::ownerField) required = uid;
        return ListenCall{uid, *path, required};
    }

    std::optional<cloud::Value> whereEquals;
    if (auto text = get("whereEquals")) {
        // The parameter is parsed as a JSON value, so a text needs its quotes: "5" in quotes is a
        // text and 5 without them a number.
        whereEquals = cloud::json::parseValue(*text, &error);
        if (!whereEquals) return badRequest("whereEquals: " + error);
    }
    bool descending = false;
    if (auto d = get("descending")) {
        if (*d != "true" && *d != "false") return badRequest("descending must be true or false");
        descending = *d == "true";
    }
    std::optional<std::int64_t> limit;
    if (auto l = get("limit")) {
        try {
            std::size_t used = 0;
            // stoll stops at the first character that does not fit, so "12abc" gives 12 with used
            // at 2. The comparison with the full length of 5 catches that, while an empty text or
            // a number out of range makes stoll throw by itself. All of them end in the same 400.
            limit = std::stoll(*l, &used);
            if (used != l->size()) throw std::invalid_argument("limit");
        } catch (const std::exception&) {
            return badRequest("limit must be an integer");
        }
    }
    auto query =
        makeQuery(*collection, get("whereField"), whereEquals, get("orderBy"), descending, limit, &error);
    if (!query) return badRequest(error);
    if (!AccessRules::query(uid, *query)) return forbidden("not allowed to read " + query->collection());
    // No owner needs to be passed along: for ownerField collections the rules have already
    // insisted on a condition that keeps to the caller's own documents.
    return ListenCall{uid, *query, std::nullopt};
}

ApiAction Api::download(const HttpRequest& request, const ObjectRecord& object, const std::string& key) {
    // Sent to the storage itself when it can serve the client (after the same checks as below).
    if (request.method == "GET") {
        // Only GET is redirected; HEAD is answered from here. Without a presigned URL the code
        // goes on and serves the bytes itself.
        if (auto direct = storage_.presignedURL(object)) {
            // Range and If-Range are left blank on purpose: this plan serves only to find out
            // whether the client's copy is still current, and a range is for the storage to handle
            // after the redirect.
            auto plan = planDownload(object.size, ObjectStore::entityTag(object), object.contentType,
                                     {"", request.ifNoneMatch, ""});
            if (plan.status == 304) return Download{plan.status, std::move(plan.headers), nullptr, 0, 0};
            // A presigned URL is valid for a limited time, so the redirect must not be kept in a
            // cache and followed later.
            return HttpResponse{
                302, "text/plain", "", {{"Location", *direct}, {"Cache-Control", "no-store"}}};
        }
    }
    std::shared_ptr<ObjectReader> reader = storage_.open(key);
    // The object can disappear between the metadata lookup in the caller and this open, so its
    // absence has to be handled again.
    if (!reader) return notFound("no object at " + key);
    // The size comes from the opened reader and not from the record, so the offset and length fit
    // the bytes that will be sent.
    auto plan = planDownload(reader->size(), ObjectStore::entityTag(object), object.contentType,
                             {request.range, request.ifNoneMatch, request.ifRange});
    Download out{plan.status, std::move(plan.headers), nullptr, plan.offset, plan.length};
    // Handed over only when there is something to send. For HEAD and for plans of length 0 the
    // reader stays behind and is released on return, while the headers still describe the object.
    if (plan.length > 0 && request.method != "HEAD") out.reader = std::move(reader);
    return out;
}

ApiAction Api::storage(const HttpRequest& request, const std::optional<std::string>& uid,
                       const std::string& encodedPath, const std::map<std::string, std::string>& parameters) {
    std::string error;
    auto path = url::decodePath(encodedPath, &error);
    if (!path) return badRequest("invalid path: " + error);
    const std::string key = path->string();
    const std::string& method = request.method;

    // Another user's object and a missing object answer the same.
    const auto missing = notFound("no object at " + key);
    if (!AccessRules::storage(*uid, *path)) {
        if (method == "GET" || method == "HEAD") return missing;
        // Methods other than GET and HEAD get an open 403. It follows from the path alone, before
        // any lookup, so it does not tell whether the object exists.
        return forbidden("not allowed to access " + key);
    }

    if (method == "PUT") {
        std::string contentType =
            request.contentType.empty() ? "application/octet-stream" : request.contentType;
        if (contentType.size() > 255) return badRequest("Content-Type too long");
        // Set when the body was streamed; it then holds the bytes already, and request.body is not
        // used.
        std::shared_ptr<ObjectWriter> writer = request.upload;
        if (!writer) {
            // Not streamed by the connection (the request parser of the tests): the body is here.
            writer = storage_.create(key, &error);
            if (!writer) return badRequest(error);
            writer->write(request.body.data(), request.body.size());
        }
        // Tested against the bytes really written, which also covers uploads that came without a
        // length. It has to stand before commit, because afterwards the new object would have
        // taken the place of the old one.
        if (limits_.maxStoredBytesPerUser > 0) {
            auto before = storage_.metadata(key);
            if (store_.storedBytes(*uid) - (before ? before->size : 0) + writer->written() >
                limits_.maxStoredBytesPerUser)
                return tooMany(3600, "this account has no room left for the upload");
        }
        auto object = writer->commit(contentType, &error);
        if (!object) return badRequest(error);
        return ok({{"path", object->path},
                   {"contentType", object->contentType},
                   {"size", object->size},
                   {"downloadURL", storage_.downloadURL(*object)}});
    }
    if (method == "GET" || method == "HEAD") {
        auto object = storage_.metadata(key);
        if (!object) return missing;
        auto alt = parameters.find("alt");
        // With alt=url the answer is the object's download URL as JSON instead of its content. Any
        // other value of alt is ignored.
        if (alt != parameters.end() && alt->second == "url")
            return ok({{"downloadURL", storage_.downloadURL(*object)}});
        return download(request, *object, key);
    }
    if (method == "DELETE") {
        // Not the prepared answer for a foreign object: here the path is known to be the caller's
        // own, and a false result means there was nothing to remove.
        if (!storage_.remove(key)) return notFound("no object at " + key);
        return ok(json::object());
    }
    return methodNotAllowed();
}

HttpResponse Api::analytics(const HttpRequest& request, const std::string& uid, bool event) {
    // Stands before the parsing, so an oversized body costs no work beyond this comparison. A
    // limit of 0 turns it off.
    if (limits_.maxAnalyticsEventBytes > 0 && request.body.size() > limits_.maxAnalyticsEventBytes)
        return error(413, "RESOURCE_EXHAUSTED",
                     "an analytics event may have at most " + std::to_string(limits_.maxAnalyticsEventBytes) +
                         " bytes");
    // Only events have this extra limit; user properties fall under the general request rate
    // alone. The hit is counted before the body is parsed, so a malformed event uses up one of the
    // minute's events too.
    if (event && limits_.analyticsEventsPerUserPerMinute > 0) {
        if (double wait =
                store_.countHit("user:" + uid + ":events", 60, limits_.analyticsEventsPerUserPerMinute))
            return tooMany(wait, "too many analytics events");
    }
    std::string error;
    auto body = bodyObject(request, &error);
    if (!body) return badRequest(error);
    auto name = body->find("name");
    // The order of the tests matters: get<std::string> throws on anything but a text, so is_string
    // has to come first.
    if (name == body->end() || !name->is_string() || name->get<std::string>().empty() ||
        name->get<std::string>().size() > 100)
        return badRequest("\"name\" must be a text of 1 to 100 characters");
    if (event) {
        // Events without parameters, or with null for them, are stored with an empty map, so
        // readers of the events need no special case.
        cloud::Value parameters = cloud::Value::Map{};
        if (auto p = body->find("parameters"); p != body->end() && !p->is_null()) {
            if (!p->is_object()) return badRequest("\"parameters\" must be an object");
            parameters = cloud::json::fromJson(*p);
        }
        store_.addEvent(uid, name->get<std::string>(), parameters);
    } else {
        auto value = body->find("value");
        // A missing "value" is stored as a default value and not refused.
        store_.setUserProperty(uid, name->get<std::string>(),
                               value == body->end() ? cloud::Value() : cloud::json::fromJson(*value));
    }
    return ok(json::object());
}

HttpResponse Api::callFunction(const FunctionCall& call) {
    // Ends the call that handle began. The destructor does it on every way out, by return or by
    // exception, so the count of running calls cannot be left too high. It holds references only,
    // which is enough because call outlives it.
    struct InFlight {
        FunctionRegistry& functions;
        const std::string& name;
        ~InFlight() { functions.endCall(name); }
    } inFlight{functions_, call.name};
    FunctionResult result = functions_.call(call.name, call.uid, call.data, context_);
    // The function's own status word goes to the client unchanged, and the HTTP code is derived
    // from it, the opposite direction of statusName.
    if (auto failure = std::get_if<FunctionError>(&result))
        return error(FunctionError::httpStatus(failure->status), failure->status, failure->message);
    // Covers turning the result into JSON text, which can throw on a text that is not UTF-8. The
    // function has already run by then, so its effects stay although the client gets a 500.
    try {
        return ok({{"result", cloud::json::toJson(std::get<cloud::Value>(result))}});
    } catch (const std::exception& e) {
        kit::log(std::string("lumo-server: function ") + call.name + " answer: " + e.what());
        return error(500, "INTERNAL", "internal error");
    }
}

} // namespace server
