#pragma once

#include "Cloud/Value.h"
#include "Server/Documents.h"
#include "Server/FunctionContext.h"
#include "Server/FunctionRegistry.h"
#include "Server/HttpMessage.h"
#include "Server/ServerOptions.h"
#include "Server/Store.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <optional>
#include <string>
#include <variant>

namespace server {

class Accounts;
class ObjectReader;
class ObjectStore;
class ObjectWriter;
class Store;

// A callable to run off the network threads.
struct FunctionCall {
    std::string name;
    std::string uid;
    cloud::Value data;
};

// A listener stream to open.
struct ListenCall {
    std::string uid;
    ListenTarget target;
    std::optional<std::string> requiredUserId;
};

// A stored object to send, read in pieces as the client takes them.
struct Download {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<ObjectReader> reader; // null for answers without a body (304, 416)
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

using ApiAction = std::variant<HttpResponse, FunctionCall, ListenCall, Download>;

// The HTTP API without the network: turns a request into an answer (or into a callable or a
// stream for the HTTP layer to carry out). Every error is rendered here, as JSON, in one shape.
class Api {
  public:
    Api(Store& store, Accounts& accounts, Documents& documents, ObjectStore& storage,
        FunctionRegistry& functions, FunctionContext& context, cloud::Value::Map config);

    // The limits to apply (ServerOptions' defaults until set).
    void setLimits(const ServerOptions& options) { limits_ = options; }
    [[nodiscard]] ApiAction handle(const HttpRequest& request);
    // Before an upload's body is read: the caller, the path and the room it needs are checked, so a
    // refused upload is answered without taking its bytes. Answers an error, or the writer for the
    // body (request.upload of the handle() that follows).
    [[nodiscard]] std::variant<HttpResponse, std::shared_ptr<ObjectWriter>>
    beginUpload(const HttpRequest& header, std::optional<std::uint64_t> contentLength);
    // Runs a callable that handle() accepted (it counts as in flight from then until here).
    [[nodiscard]] HttpResponse callFunction(const FunctionCall& call);
    // What POST /v1/accounts:delete runs for the caller.
    void setUserDeleter(std::function<DeletedUserData(const std::string& uid)> deleter) {
        userDeleter_ = std::move(deleter);
    }

    // The largest body the route of `method` `target` accepts (uploads get more room than JSON).
    [[nodiscard]] static bool isUpload(const std::string& method, const std::string& target);

    [[nodiscard]] static HttpResponse error(int http, const std::string& status, const std::string& message);
    // GET /healthz: 200 when the store and the object storage answer, else 503.
    [[nodiscard]] HttpResponse health() const;
    // 429 RESOURCE_EXHAUSTED with Retry-After (whole seconds, at least 1).
    [[nodiscard]] static HttpResponse tooMany(double retryAfterSeconds, const std::string& message);
    [[nodiscard]] static std::string statusName(int http);
    // `event: error` text of a listener stream.
    [[nodiscard]] static std::string errorEvent(const std::string& status, const std::string& message);
    // `data: {"documents":[...]}` text of a listener stream.
    [[nodiscard]] static std::string snapshotEvent(const std::vector<cloud::DocumentSnapshot>& documents);

  private:
    HttpResponse documents(const HttpRequest& request, const std::string& uid, const std::string& encodedPath,
                           bool merge);
    HttpResponse query(const HttpRequest& request, const std::string& uid);
    ApiAction listen(const std::string& uid, const std::map<std::string, std::string>& query);
    ApiAction storage(const HttpRequest& request, const std::optional<std::string>& uid,
                      const std::string& encodedPath, const std::map<std::string, std::string>& query);
    HttpResponse analytics(const HttpRequest& request, const std::string& uid, bool event);
    ApiAction download(const HttpRequest& request, const ObjectRecord& object, const std::string& key);
    // Counts a request of `uid` (in this process); the seconds to wait when over the limit, else 0.
    double countRequest(const std::string& uid);

    Store& store_;
    Accounts& accounts_;
    Documents& documents_;
    ObjectStore& storage_;
    FunctionRegistry& functions_;
    FunctionContext& context_;
    cloud::Value::Map config_;
    std::function<DeletedUserData(const std::string&)> userDeleter_;
    ServerOptions limits_;
    std::mutex requestsMutex_;
    // Per user: the start of the current minute and the requests in it.
    std::map<std::string, std::pair<double, std::int64_t>> requests_;
};

} // namespace server
