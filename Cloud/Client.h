#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Error.h"
#include "Cloud/ListenerRegistration.h"
#include "Cloud/MessagingDelegate.h"
#include "Cloud/Query.h"
#include "Cloud/QuerySnapshot.h"
#include "Cloud/RemoteConfigFetchStatus.h"
#include "Cloud/Result.h"
#include "Cloud/User.h"
#include "Cloud/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cloud {

// Completion of an operation that answers nothing but success or an error.
using Completion = std::function<void(std::optional<Error>)>;

// The hosted-backend client: sign-in, documents with live listeners, callable functions,
// object storage, analytics, remote configuration and push messaging.
//
// Every completion and every snapshot is delivered on kit::MainQueue::main(), never inside the
// call that started it. Paths are texts ("userModels/" + uid + "/models"); an invalid path ends in
// an "invalid-argument" error. Completions may be empty when the caller does not wait.
class Client {
  public:
    virtual ~Client() = default;

    // Authentication. The user is restored at the next launch.
    [[nodiscard]] virtual std::optional<User> currentUser() const = 0;
    virtual void signInAnonymously(std::function<void(Result<User>)> done) = 0;
    // Removes everything the backend holds for the signed-in user (documents, stored files, pending
    // work) and the account itself; on success the client has no current user any more.
    // "unauthenticated" without a user.
    virtual void deleteUserData(Completion done) = 0;

    // Documents. A get of a missing document succeeds with exists == false.
    virtual void getDocument(const std::string& path, std::function<void(Result<DocumentSnapshot>)> done) = 0;
    // Replaces the whole document.
    virtual void setDocument(const std::string& path, Fields fields, Completion done = {}) = 0;
    // Set with merge: the given fields replace theirs (nested maps merge key by key), the others stay;
    // creates a missing document.
    virtual void mergeDocument(const std::string& path, Fields fields, Completion done = {}) = 0;
    // Updates the named fields of an existing document; "not-found" when it does not exist.
    virtual void updateDocument(const std::string& path, Fields fields, Completion done = {}) = 0;
    virtual void deleteDocument(const std::string& path, Completion done = {}) = 0;
    virtual void getQuery(const Query& query, std::function<void(Result<QuerySnapshot>)> done) = 0;
    // Listeners deliver the current state soon after they are added, then again after every change
    // of their result: a state equal to the last one delivered is not delivered again. An error
    // (a refusal, no user yet) is delivered and does not end the listener: it keeps trying, and the
    // next state it gets is delivered even when it equals the one before. A lost connection is not
    // an error: the listener reconnects on its own.
    virtual ListenerRegistration
    addDocumentListener(const std::string& path, std::function<void(Result<DocumentSnapshot>)> listener) = 0;
    // A collection is the query Query(path) without condition, order or limit.
    virtual ListenerRegistration addQueryListener(const Query& query,
                                                  std::function<void(Result<QuerySnapshot>)> listener) = 0;
    // Every document of a collection, by id.
    ListenerRegistration addCollectionListener(const std::string& path,
                                               std::function<void(Result<QuerySnapshot>)> listener) {
        return addQueryListener(Query(path), std::move(listener));
    }
    virtual void clearPersistence(Completion done = {}) = 0;

    // Callable functions: one data value in, the result's data or an error out.
    virtual void call(const std::string& name, Value data, std::function<void(Result<Value>)> done) = 0;

    // Object storage (paths like uid + "/" + name).
    virtual void upload(const std::string& path, std::vector<std::uint8_t> bytes, std::string contentType,
                        Completion done) = 0;
    virtual void downloadURL(const std::string& path, std::function<void(Result<std::string>)> done) = 0;
    virtual void deleteObject(const std::string& path, Completion done = {}) = 0;

    // Analytics; nothing is reported back.
    virtual void logEvent(const std::string& name, Fields parameters) = 0;
    // An absent value clears the property.
    virtual void setUserProperty(const std::string& name, std::optional<std::string> value) = 0;

    // Remote configuration: fetch, then activate to make the fetched values readable.
    virtual void setMinimumFetchInterval(double seconds) = 0;
    virtual void fetchConfig(std::function<void(RemoteConfigFetchStatus, std::optional<Error>)> done) = 0;
    // `changed` tells whether the active values differ from before.
    virtual void activateConfig(std::function<void(bool changed, std::optional<Error>)> done) = 0;
    // The activated value; false when absent or not a boolean.
    [[nodiscard]] virtual bool configBool(const std::string& key) const = 0;
    [[nodiscard]] virtual RemoteConfigFetchStatus lastFetchStatus() const = 0;

    // Push messaging.
    [[nodiscard]] virtual std::optional<std::string> registrationToken() const = 0;
    // Held weakly; told of the current token (if any) soon after, and of every new one.
    virtual void setMessagingDelegate(std::weak_ptr<MessagingDelegate> delegate) = 0;
    // The device's own push token, handed over by the platform.
    virtual void setPlatformPushToken(std::vector<std::uint8_t> token) = 0;
};

} // namespace cloud
