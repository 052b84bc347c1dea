#pragma once

#include "Cloud/Value.h"
#include "Server/Documents.h"
#include "Server/FunctionContext.h"
#include "Server/FunctionRegistry.h"
#include "Server/HttpMessage.h"
#include "Server/Store.h"

#include <functional>

#include <optional>
#include <string>
#include <variant>

namespace server {

class Accounts;
class ObjectStore;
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

using ApiAction = std::variant<HttpResponse, FunctionCall, ListenCall>;

// The HTTP API without the network: turns a request into an answer (or into a callable or a
// stream for the HTTP layer to carry out). Every error is rendered here, as JSON, in one shape.
class Api {
  public:
    Api(Store& store, Accounts& accounts, Documents& documents, ObjectStore& storage,
        FunctionRegistry& functions, FunctionContext& context, cloud::Value::Map config);

    [[nodiscard]] ApiAction handle(const HttpRequest& request);
    // Runs a callable that handle() accepted (it counts as in flight from then until here).
    [[nodiscard]] HttpResponse callFunction(const FunctionCall& call);
    // What POST /v1/accounts:delete runs for the caller.
    void setUserDeleter(std::function<DeletedUserData(const std::string& uid)> deleter) {
        userDeleter_ = std::move(deleter);
    }

    // The largest body the route of `method` `target` accepts (uploads get more room than JSON).
    [[nodiscard]] static bool isUpload(const std::string& method, const std::string& target);

    [[nodiscard]] static HttpResponse error(int http, const std::string& status, const std::string& message);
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
    HttpResponse storage(const HttpRequest& request, const std::optional<std::string>& uid,
                         const std::string& encodedPath, const std::map<std::string, std::string>& query);
    HttpResponse analytics(const HttpRequest& request, const std::string& uid, bool event);

    Store& store_;
    Accounts& accounts_;
    Documents& documents_;
    ObjectStore& storage_;
    FunctionRegistry& functions_;
    FunctionContext& context_;
    cloud::Value::Map config_;
    std::function<DeletedUserData(const std::string&)> userDeleter_;
};

} // namespace server
