#pragma once

#include "Cloud/Client.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cloud {

// An in-process Client for unit tests. It keeps documents, objects, analytics and configuration
// in memory, answers on the main queue like the real client, and lets the test play the backend:
// reply to callables, fail operations, write documents as the backend would, read what the
// application wrote. It enforces no access rules.
class MemoryCloud : public Client {
  public:
    MemoryCloud();
    ~MemoryCloud() override;
    MemoryCloud(const MemoryCloud&) = delete;
    MemoryCloud& operator=(const MemoryCloud&) = delete;

    // Client
    [[nodiscard]] std::optional<User> currentUser() const override;
    void signInAnonymously(std::function<void(Result<User>)> done) override;
    void deleteUserData(Completion done) override;
    void getDocument(const std::string& path, std::function<void(Result<DocumentSnapshot>)> done) override;
    void setDocument(const std::string& path, Fields fields, Completion done = {}) override;
    void mergeDocument(const std::string& path, Fields fields, Completion done = {}) override;
    void updateDocument(const std::string& path, Fields fields, Completion done = {}) override;
    void deleteDocument(const std::string& path, Completion done = {}) override;
    void getQuery(const Query& query, std::function<void(Result<QuerySnapshot>)> done) override;
    ListenerRegistration addDocumentListener(const std::string& path,
                                             std::function<void(Result<DocumentSnapshot>)> listener) override;
    ListenerRegistration addQueryListener(const Query& query,
                                          std::function<void(Result<QuerySnapshot>)> listener) override;
    void clearPersistence(Completion done = {}) override;
    void call(const std::string& name, Value data, std::function<void(Result<Value>)> done) override;
    void upload(const std::string& path, std::vector<std::uint8_t> bytes, std::string contentType,
                Completion done) override;
    void downloadURL(const std::string& path, std::function<void(Result<std::string>)> done) override;
    void deleteObject(const std::string& path, Completion done = {}) override;
    void logEvent(const std::string& name, Fields parameters) override;
    void setUserProperty(const std::string& name, std::optional<std::string> value) override;
    void setMinimumFetchInterval(double seconds) override;
    void fetchConfig(std::function<void(RemoteConfigFetchStatus, std::optional<Error>)> done) override;
    void activateConfig(std::function<void(bool, std::optional<Error>)> done) override;
    [[nodiscard]] bool configBool(const std::string& key) const override;
    [[nodiscard]] RemoteConfigFetchStatus lastFetchStatus() const override;
    [[nodiscard]] std::optional<std::string> registrationToken() const override;
    void setMessagingDelegate(std::weak_ptr<MessagingDelegate> delegate) override;
    void setPlatformPushToken(std::vector<std::uint8_t> token) override;

    // --- Test controls ---

    // Sign-in
    void setCurrentUser(std::optional<User> user);
    void setCurrentUid(const std::string& uid) { setCurrentUser(User{uid, true}); }
    // The uid the next successful sign-in gets (default "user-1", "user-2", ...).
    void setNextSignInUid(std::string uid);

    // Failures: the next `times` calls of the named Client operation ("signInAnonymously",
    // "getDocument", "setDocument", "mergeDocument", "updateDocument", "deleteDocument", "getQuery",
    // "deleteUserData",
    // "addDocumentListener", "addQueryListener", "clearPersistence", "call", "upload", "downloadURL",
    // "deleteObject", "fetchConfig", "activateConfig") end with `error` and change nothing.
    // times < 0: until clearFailures(). A failed listener add delivers the error once and stays attached.
    void fail(const std::string& operation, Error error, int times = 1);
    void clearFailures();

    // Callables. A handler answers every call of its name; queued replies answer one call each, in
    // order, and win over the handler. A call with neither stays pending until replyPending().
    void onCall(const std::string& name, std::function<Result<Value>(const Value& data)> handler);
    void queueReply(const std::string& name, Result<Value> reply);
    // Answers the oldest pending call of `name`; false when none is pending.
    bool replyPending(const std::string& name, Result<Value> reply);
    [[nodiscard]] std::size_t pendingCallCount(const std::string& name) const;
    struct Call {
        std::string name;
        Value data;
    };
    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    [[nodiscard]] std::vector<Call> callsNamed(const std::string& name) const;

    // Documents, written or removed as the backend would: listeners are told.
    void putDocument(const std::string& path, Fields fields);
    void removeDocument(const std::string& path);
    // Delivers an error to every listener on this document path or on a query of this collection.
    void pushListenerError(const std::string& path, Error error);
    [[nodiscard]] std::optional<Fields> document(const std::string& path) const;
    // Every stored document by its path text.
    [[nodiscard]] const std::map<std::string, Fields>& documents() const { return documents_; }
    [[nodiscard]] std::size_t activeListenerCount() const;
    [[nodiscard]] int clearPersistenceCount() const { return clearPersistenceCount_; }

    // Storage
    struct StoredObject {
        std::vector<std::uint8_t> bytes;
        std::string contentType;
    };
    void putObject(const std::string& path, StoredObject object);
    [[nodiscard]] const std::map<std::string, StoredObject>& objects() const { return objects_; }
    // Download URLs look like "memory://storage/" + path.
    [[nodiscard]] static std::string downloadURLFor(const std::string& path);

    // Analytics
    struct Event {
        std::string name;
        Fields parameters;
    };
    [[nodiscard]] const std::vector<Event>& events() const { return events_; }
    [[nodiscard]] const std::map<std::string, std::string>& userProperties() const { return userProperties_; }

    // Remote configuration: the values the next successful fetch brings, and the status it reports
    // (success by default; throttled also when the minimum interval has not passed on the main
    // queue's clock).
    void setRemoteConfigValues(Fields values);
    void setNextFetchStatus(RemoteConfigFetchStatus status);
    [[nodiscard]] double minimumFetchInterval() const { return minimumFetchInterval_; }
    [[nodiscard]] int fetchCount() const { return fetchCount_; }

    // Messaging: a new registration token, told to the delegate.
    void setRegistrationToken(std::optional<std::string> token);
    [[nodiscard]] const std::vector<std::uint8_t>& platformPushToken() const { return platformPushToken_; }

  private:
    struct Listener;
    struct PendingCall {
        std::string name;
        std::function<void(Result<Value>)> done;
    };

    std::optional<Error> takeFailure(const std::string& operation);
    void post(std::function<void()> task);
    void complete(Completion done, std::optional<Error> error);
    void writeDocument(const Path& path, std::optional<Fields> fields);
    [[nodiscard]] DocumentSnapshot snapshotOf(const Path& path) const;
    [[nodiscard]] QuerySnapshot snapshotOf(const Query& query) const;
    void notify(const Path& changed);
    void deliver(const std::shared_ptr<Listener>& listener, bool force);
    ListenerRegistration attach(std::shared_ptr<Listener> listener, const std::string& operation);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<User> user_;
    std::optional<std::string> nextUid_;
    int signInCount_ = 0;
    struct Failure {
        Error error;
        int times;
    };
    std::map<std::string, Failure> failures_;
    std::map<std::string, std::function<Result<Value>(const Value&)>> handlers_;
    std::map<std::string, std::deque<Result<Value>>> replies_;
    std::deque<PendingCall> pending_;
    std::vector<Call> calls_;
    std::map<std::string, Fields> documents_;
    std::vector<std::shared_ptr<Listener>> listeners_;
    int clearPersistenceCount_ = 0;
    std::map<std::string, StoredObject> objects_;
    std::vector<Event> events_;
    std::map<std::string, std::string> userProperties_;
    Fields remoteValues_, fetchedValues_, activeValues_;
    std::optional<RemoteConfigFetchStatus> nextFetchStatus_;
    RemoteConfigFetchStatus lastFetchStatus_ = RemoteConfigFetchStatus::noFetchYet;
    std::optional<double> lastFetchTime_;
    double minimumFetchInterval_ = 43200;
    int fetchCount_ = 0;
    std::optional<std::string> token_;
    std::weak_ptr<MessagingDelegate> messagingDelegate_;
    std::vector<std::uint8_t> platformPushToken_;
};

} // namespace cloud
