#pragma once

#include "Cloud/Client.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace cloud {

// The Client of lumo-server over HTTP. Requests run on background threads; every completion and
// snapshot is delivered on the main queue. Listeners hold one server-sent-events stream each and
// reconnect with backoff after a dropped connection or a refusal (a sign-in ends the wait), delivering
// the current state when it differs from the last one delivered.
// The signed-in user is kept in a session file readable by the owner only and restored at the
// next launch. The bearer token is never logged.
class HttpCloud : public Client {
  public:
    struct Options {
        // Where the session (uid and token) is kept; default: the data directory's "session.json".
        std::optional<std::filesystem::path> sessionFile;
        // Limit for one request or response, in seconds (uploads and callables included).
        double requestTimeout = 120;
        // Reconnect backoff of listeners: first delay, doubled per failure up to the maximum.
        // A stream that got a snapshot starts again from the first delay.
        double reconnectDelay = 0.25;
        double maxReconnectDelay = 30;
        // A stream silent for this long (the server sends a heartbeat every 15 s) is reconnected.
        double streamIdleTimeout = 45;
    };

    // `baseURL` like "http://127.0.0.1:8080" (no trailing slash needed).
    explicit HttpCloud(std::string baseURL);
    HttpCloud(std::string baseURL, Options options);
    ~HttpCloud() override; // stops listeners; waits for requests in flight
    HttpCloud(const HttpCloud&) = delete;
    HttpCloud& operator=(const HttpCloud&) = delete;

    [[nodiscard]] const std::string& baseURL() const;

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

    // Forgets the signed-in user and deletes the session file.
    void signOut();
    // Number of listener streams currently attached (for tests and diagnostics).
    [[nodiscard]] std::size_t activeListenerCount() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

} // namespace cloud
