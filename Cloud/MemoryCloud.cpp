/*
 * Answers client operations from maps held in memory and plays the backend's part for tests. State
 * changes happen at once inside the call, while results and snapshots are posted to the main
 * queue, so a caller never gets its callback before the call returns. Client operations that can
 * fail first ask takeFailure() for a planned error, then check their input, then act. Document
 * changes go through writeDocument(), which tells the listeners whose path or collection is
 * touched. Configuration values move in two steps, from remote to fetched and from fetched to
 * active.
 */
#include "Cloud/MemoryCloud.h"

#include "Kit/Dispatch/MainQueue.h"

#include <algorithm>

namespace cloud {

// One attached callback. forDocument picks which callback and which last snapshot are in use; the
// others stay empty. Posted tasks share ownership, so a listener taken out of listeners_ lives
// until its queued tasks are gone.
struct MemoryCloud::Listener {
    bool forDocument = true;
    Path path; // the document, or the query's collection
    Query query;
    std::function<void(Result<DocumentSnapshot>)> onDocument;
    std::function<void(Result<QuerySnapshot>)> onQuery;
    // Read again inside each posted task, because remove() may come between the post and the run.
    bool active = true;
    // What was last handed to the main queue, so unchanged results are not delivered twice.
    std::optional<DocumentSnapshot> lastDocument;
    std::optional<QuerySnapshot> lastQuery;
};

namespace {
// Returns a path or fills `error`, never both, so callers may dereference the path once they have
// seen that no error is set, and the error once they have seen no path.
std::optional<Path> parsePath(const std::string& text, bool wantDocument, std::optional<Error>& error) {
    std::string reason;
    auto path = Path::parse(text, &reason);
    if (!path) {
        error = Error::invalidArgument("invalid path \"" + text + "\": " + reason);
        return std::nullopt;
    }
    if (wantDocument && !path->isDocument()) {
        error = Error::invalidArgument("not a document path: \"" + text + "\"");
        return std::nullopt;
    }
    return path;
}

// Merge as the server does it: maps merge key by key at every level, anything else is replaced.
Fields mergeFields(Fields base, const Fields& changes) {
    // With base {a: {x: 1, y: 2}, b: 3} and changes {a: {y: 5}, b: {z: 1}}, `a` merges to {x: 1,
    // y: 5} and `b` becomes {z: 1}, since 3 is not a map. An empty map in the changes leaves an
    // existing map as it is.
    for (const auto& [key, value] : changes) {
        auto existing = base.find(key);
        if (value.isMap() && existing != base.end() && existing->second.isMap())
            existing->second = Value(mergeFields(existing->second.asMap(), value.asMap()));
        else
            base[key] = value;
    }
    return base;
}

// Storage paths follow the same syntax as document paths, but need not name a document. nullopt
// means the path is valid.
std::optional<Error> checkStoragePath(const std::string& text) {
    std::string reason;
    if (!Path::parse(text, &reason))
        return Error::invalidArgument("invalid storage path \"" + text + "\": " + reason);
    return std::nullopt;
}
} // namespace

MemoryCloud::MemoryCloud() = default;

// Clearing the flag drops the tasks still waiting on the main queue, so completions not yet run
// are never called. Registrations that outlive this object see the flag too and leave listeners_
// alone.
MemoryCloud::~MemoryCloud() {
    *alive_ = false;
    for (auto& listener : listeners_)
        listener->active = false;
}

void MemoryCloud::post(std::function<void()> task) {
    // Weak, so that a queued task does not keep the flag alive after the cloud is gone.
    std::weak_ptr<bool> alive = alive_;
    kit::MainQueue::main().async([alive, task = std::move(task)] {
        auto flag = alive.lock();
        if (flag && *flag) task();
    });
}

void MemoryCloud::complete(Completion done, std::optional<Error> error) {
    // Without a callback nothing is queued; the operation itself has already taken effect by now.
    if (!done) return;
    post([done = std::move(done), error = std::move(error)] { done(error); });
}

// Uses up one planned failure. With times = 2 the first call leaves 1 and the second reaches 0 and
// erases the entry. A negative count is never lowered, so it lasts until it is cleared or
// replaced.
std::optional<Error> MemoryCloud::takeFailure(const std::string& operation) {
    auto found = failures_.find(operation);
    if (found == failures_.end()) return std::nullopt;
    // Copied before the erase below destroys the entry.
    Error error = found->second.error;
    if (found->second.times > 0 && --found->second.times == 0) failures_.erase(found);
    return error;
}

// --- Authentication ---

std::optional<User> MemoryCloud::currentUser() const {
    return user_;
}

void MemoryCloud::signInAnonymously(std::function<void(Result<User>)> done) {
    if (auto error = takeFailure("signInAnonymously")) {
        post([done = std::move(done), error = *error] {
            if (done) done(error);
        });
        return;
    }
    // The counter moves only when a uid is generated: a sign-in with a preset uid leaves it alone,
    // so the first generated one is still "user-1". Each successful sign-in replaces the current
    // user, even when one is set.
    User user{nextUid_ ? *nextUid_ : "user-" + std::to_string(++signInCount_), true};
    nextUid_.reset();
    // Set before the callback is posted, so currentUser() already gives the new user when this
    // method returns.
    user_ = user;
    post([done = std::move(done), user] {
        if (done) done(user);
    });
}

void MemoryCloud::deleteUserData(Completion done) {
    std::optional<Error> error = takeFailure("deleteUserData");
    if (!error && !user_) error = Error::unauthenticated("not signed in");
    if (!error) {
        const std::string uid = user_->uid;
        // Paths are collected first and removed afterwards, because writeDocument() erases from
        // documents_ and would invalidate the iterator of this loop.
        std::vector<Path> gone;
        for (const auto& [text, fields] : documents_) {
            auto path = Path::parse(text);
            if (!path) continue;
            const auto& segments = path->segments();
            auto owner = fields.find("userId");
            // The second segment decides: for uid "u1" both "users/u1" and "users/u1/notes/n1"
            // match, whatever the first segment is. A document elsewhere goes too when its
            // "userId" field equals the uid.
            bool ownTree = segments.size() >= 2 && segments[1] == uid;
            bool ownedByField = owner != fields.end() && owner->second == Value(uid);
            if (ownTree || ownedByField) gone.push_back(*path);
        }
        for (const auto& path : gone)
            writeDocument(path, std::nullopt);
        // The slash belongs to the prefix: uid "u1" matches "u1/a.png" but not "u10/a.png".
        std::erase_if(objects_, [&](const auto& entry) { return entry.first.rfind(uid + "/", 0) == 0; });
        events_.clear();
        userProperties_.clear();
        user_.reset();
    }
    complete(std::move(done), error);
}

// Changes only the user: documents, objects and sign-in numbering stay as they are, and no
// callback runs.
void MemoryCloud::setCurrentUser(std::optional<User> user) {
    user_ = std::move(user);
}

void MemoryCloud::setNextSignInUid(std::string uid) {
    nextUid_ = std::move(uid);
}

void MemoryCloud::fail(const std::string& operation, Error error, int times) {
    // Zero leaves an earlier plan for this operation in place; any other count replaces it, error
    // included.
    if (times == 0) return;
    failures_[operation] = Failure{std::move(error), times};
}

void MemoryCloud::clearFailures() {
    failures_.clear();
}

// --- Documents ---

DocumentSnapshot MemoryCloud::snapshotOf(const Path& path) const {
    DocumentSnapshot snapshot;
    snapshot.path = path;
    auto found = documents_.find(path.string());
    // A missing document is not an error: the snapshot then carries only its path.
    if (found != documents_.end()) {
        snapshot.exists = true;
        snapshot.fields = found->second;
    }
    return snapshot;
}

QuerySnapshot MemoryCloud::snapshotOf(const Query& query) const {
    auto collection = Path::parse(query.collection());
    std::vector<DocumentSnapshot> candidates;
    if (collection) {
        for (const auto& [text, fields] : documents_) {
            auto path = Path::parse(text);
            // Only direct children count: for the collection "a", document "a/1" is a candidate
            // and "a/1/b/2" is not. The scan covers every stored document, and candidates reach
            // the query in the order of their path text.
            if (path && path->parent() == *collection)
                candidates.push_back(DocumentSnapshot{*path, true, fields});
        }
    }
    return QuerySnapshot{query.apply(std::move(candidates))};
}

void MemoryCloud::getDocument(const std::string& path, std::function<void(Result<DocumentSnapshot>)> done) {
    std::optional<Error> error = takeFailure("getDocument");
    std::optional<Path> parsed;
    // A planned failure wins over a bad path and is used up even when the path would have been
    // refused.
    if (!error) parsed = parsePath(path, true, error);
    if (error) {
        post([done = std::move(done), error = *error] {
            if (done) done(error);
        });
        return;
    }
    // The snapshot is taken now, not when the callback runs, so a write made right after this call
    // does not show in the answer.
    post([done = std::move(done), snapshot = snapshotOf(*parsed)] {
        if (done) done(snapshot);
    });
}

// The single place where documents_ changes. nullopt removes the document, while empty fields
// store a document that exists without fields. Listeners are notified after the change, because
// deliver() reads the new state back from the map.
void MemoryCloud::writeDocument(const Path& path, std::optional<Fields> fields) {
    if (fields)
        documents_[path.string()] = std::move(*fields);
    else
        documents_.erase(path.string());
    notify(path);
}

void MemoryCloud::setDocument(const std::string& path, Fields fields, Completion done) {
    std::optional<Error> error = takeFailure("setDocument");
    std::optional<Path> parsed;
    if (!error) parsed = parsePath(path, true, error);
    // Listener snapshots are posted inside this write, ahead of the completion below.
    if (!error) writeDocument(*parsed, std::move(fields));
    complete(std::move(done), error);
}

void MemoryCloud::mergeDocument(const std::string& path, Fields fields, Completion done) {
    std::optional<Error> error = takeFailure("mergeDocument");
    std::optional<Path> parsed;
    if (!error) parsed = parsePath(path, true, error);
    if (!error) {
        // A missing document counts as empty fields, so a merge creates it, unlike
        // updateDocument().
        writeDocument(*parsed, mergeFields(document(path).value_or(Fields{}), fields));
    }
    complete(std::move(done), error);
}

void MemoryCloud::updateDocument(const std::string& path, Fields fields, Completion done) {
    std::optional<Error> error = takeFailure("updateDocument");
    std::optional<Path> parsed;
    if (!error) parsed = parsePath(path, true, error);
    if (!error) {
        auto existing = document(path);
        if (!existing) {
            error = Error::notFound("no document to update: " + path);
        } else {
            // Replaces whole top-level values: {a: {x: 1, y: 2}} updated with {a: {y: 5}} ends as
            // {a: {y: 5}}, where mergeDocument() would keep x. Keys not named in the update stay.
            for (auto& [key, value] : fields)
                (*existing)[key] = std::move(value);
            writeDocument(*parsed, std::move(*existing));
        }
    }
    complete(std::move(done), error);
}

void MemoryCloud::deleteDocument(const std::string& path, Completion done) {
    std::optional<Error> error = takeFailure("deleteDocument");
    std::optional<Path> parsed;
    if (!error) parsed = parsePath(path, true, error);
    // Deleting a document that does not exist succeeds as well; its listeners then find an equal
    // snapshot and stay quiet.
    if (!error) writeDocument(*parsed, std::nullopt);
    complete(std::move(done), error);
}

void MemoryCloud::getQuery(const Query& query, std::function<void(Result<QuerySnapshot>)> done) {
    std::optional<Error> error = takeFailure("getQuery");
    std::string reason;
    if (!error && !query.validate(&reason)) error = Error::invalidArgument("invalid query: " + reason);
    if (error) {
        post([done = std::move(done), error = *error] {
            if (done) done(error);
        });
        return;
    }
    post([done = std::move(done), snapshot = snapshotOf(query)] {
        if (done) done(snapshot);
    });
}

// Posts the listener's current snapshot unless it equals the last one posted. `force` skips that
// comparison.
void MemoryCloud::deliver(const std::shared_ptr<Listener>& listener, bool force) {
    if (!listener->active) return;
    if (listener->forDocument) {
        auto snapshot = snapshotOf(listener->path);
        if (!force && listener->lastDocument == snapshot) return;
        // Recorded when posted, not when run. Two different writes in a row therefore queue two
        // callbacks, each with the state of its own moment, and a repeat of the second write
        // queues none.
        listener->lastDocument = snapshot;
        post([listener, snapshot] {
            if (listener->active) listener->onDocument(snapshot);
        });
    } else {
        auto snapshot = snapshotOf(listener->query);
        if (!force && listener->lastQuery == snapshot) return;
        listener->lastQuery = snapshot;
        post([listener, snapshot] {
            if (listener->active) listener->onQuery(snapshot);
        });
    }
}

void MemoryCloud::notify(const Path& changed) {
    // Copy: a callback may add or remove listeners, but callbacks run later on the main queue anyway.
    auto listeners = listeners_;
    for (const auto& listener : listeners) {
        // A query listener keeps its collection in `path`, so a change in any document directly
        // inside it counts. Whether the result really differs is left to the comparison in
        // deliver().
        bool touches = listener->forDocument ? listener->path == changed : listener->path == changed.parent();
        if (touches) deliver(listener, false);
    }
}

// Registers the listener, then posts its first answer: the planned error if there is one,
// otherwise the current snapshot. After an error no last snapshot is recorded, so the next
// touching write is delivered.
ListenerRegistration MemoryCloud::attach(std::shared_ptr<Listener> listener, const std::string& operation) {
    listeners_.push_back(listener);
    if (auto error = takeFailure(operation)) {
        post([listener, error = *error] {
            if (!listener->active) return;
            if (listener->forDocument)
                listener->onDocument(error);
            else
                listener->onQuery(error);
        });
    } else {
        deliver(listener, true);
    }
    std::weak_ptr<bool> alive = alive_;
    // The registration may outlive the cloud, so `this` is used only after the flag confirms it
    // still exists. The listener is switched off first, which also silences callbacks already
    // queued.
    return ListenerRegistration([this, alive, listener] {
        listener->active = false;
        auto flag = alive.lock();
        if (flag && *flag) std::erase(listeners_, listener);
    });
}

ListenerRegistration
MemoryCloud::addDocumentListener(const std::string& path,
                                 std::function<void(Result<DocumentSnapshot>)> callback) {
    auto listener = std::make_shared<Listener>();
    listener->onDocument = std::move(callback);
    std::optional<Error> error;
    auto parsed = parsePath(path, true, error);
    if (!parsed) {
        // With an invalid path the listener never enters listeners_: it gets this one error, and a
        // planned failure for the operation is not used up. Removing the registration before the
        // task runs suppresses the error.
        post([listener, error = *error] {
            if (listener->active) listener->onDocument(error);
        });
        return ListenerRegistration([listener] { listener->active = false; });
    }
    listener->path = *parsed;
    return attach(std::move(listener), "addDocumentListener");
}

ListenerRegistration MemoryCloud::addQueryListener(const Query& query,
                                                   std::function<void(Result<QuerySnapshot>)> callback) {
    auto listener = std::make_shared<Listener>();
    listener->forDocument = false;
    listener->onQuery = std::move(callback);
    listener->query = query;
    std::string reason;
    if (!query.validate(&reason)) {
        post([listener, error = Error::invalidArgument("invalid query: " + reason)] {
            if (listener->active) listener->onQuery(error);
        });
        return ListenerRegistration([listener] { listener->active = false; });
    }
    // Dereferenced without a check, so this relies on validate() refusing a query whose collection
    // does not parse.
    listener->path = *Path::parse(query.collection());
    return attach(std::move(listener), "addQueryListener");
}

void MemoryCloud::clearPersistence(Completion done) {
    std::optional<Error> error = takeFailure("clearPersistence");
    // Only counted; stored documents are not touched.
    if (!error) ++clearPersistenceCount_;
    complete(std::move(done), error);
}

// Takes no part in planned failures and has no completion. A path that is invalid or names no
// document is ignored silently, and so it is in removeDocument().
void MemoryCloud::putDocument(const std::string& path, Fields fields) {
    auto parsed = Path::parse(path);
    if (parsed && parsed->isDocument()) writeDocument(*parsed, std::move(fields));
}

void MemoryCloud::removeDocument(const std::string& path) {
    auto parsed = Path::parse(path);
    if (parsed && parsed->isDocument()) writeDocument(*parsed, std::nullopt);
}

void MemoryCloud::pushListenerError(const std::string& path, Error error) {
    auto parsed = Path::parse(path);
    if (!parsed) return;
    for (const auto& listener : listeners_) {
        // One comparison serves both kinds, since `path` holds the document or the query's
        // collection.
        if (listener->path != *parsed) continue;
        // After an error the next state is delivered even when it equals the one before.
        listener->lastDocument.reset();
        listener->lastQuery.reset();
        post([listener, error] {
            if (!listener->active) return;
            if (listener->forDocument)
                listener->onDocument(error);
            else
                listener->onQuery(error);
        });
    }
}

// Returns a copy, which updateDocument() can change freely before writing it back.
std::optional<Fields> MemoryCloud::document(const std::string& path) const {
    auto found = documents_.find(path);
    if (found == documents_.end()) return std::nullopt;
    return found->second;
}

std::size_t MemoryCloud::activeListenerCount() const {
    // Includes listeners whose adding failed by plan, but not those refused for an invalid path or
    // query.
    return listeners_.size();
}

// --- Functions ---

void MemoryCloud::call(const std::string& name, Value data, std::function<void(Result<Value>)> done) {
    // Recorded before anything can fail, so calls that end in a planned error are listed too. Such
    // a call leaves queued replies for the next one.
    calls_.push_back(Call{name, data});
    if (auto error = takeFailure("call")) {
        post([done = std::move(done), error = *error] {
            if (done) done(error);
        });
        return;
    }
    auto queued = replies_.find(name);
    // A used-up queue stays in the map as an empty deque, hence the second test before falling
    // through to the handler.
    if (queued != replies_.end() && !queued->second.empty()) {
        auto reply = std::move(queued->second.front());
        queued->second.pop_front();
        post([done = std::move(done), reply = std::move(reply)] {
            if (done) done(reply);
        });
        return;
    }
    auto handler = handlers_.find(name);
    if (handler != handlers_.end()) {
        // The handler runs right here, inside call(); only its answer waits for the main queue.
        auto reply = handler->second(data);
        post([done = std::move(done), reply = std::move(reply)] {
            if (done) done(reply);
        });
        return;
    }
    // From here only replyPending() answers the call. A handler or reply added later serves later
    // calls only.
    pending_.push_back(PendingCall{name, std::move(done)});
}

void MemoryCloud::onCall(const std::string& name, std::function<Result<Value>(const Value&)> handler) {
    handlers_[name] = std::move(handler);
}

void MemoryCloud::queueReply(const std::string& name, Result<Value> reply) {
    replies_[name].push_back(std::move(reply));
}

bool MemoryCloud::replyPending(const std::string& name, Result<Value> reply) {
    auto found =
        std::find_if(pending_.begin(), pending_.end(), [&](const PendingCall& c) { return c.name == name; });
    if (found == pending_.end()) return false;
    // Moved out before the erase, which destroys the entry.
    auto done = std::move(found->done);
    pending_.erase(found);
    post([done = std::move(done), reply = std::move(reply)] {
        if (done) done(reply);
    });
    return true;
}

std::size_t MemoryCloud::pendingCallCount(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(pending_.begin(), pending_.end(),
                                                  [&](const PendingCall& c) { return c.name == name; }));
}

std::vector<MemoryCloud::Call> MemoryCloud::callsNamed(const std::string& name) const {
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.name == name) out.push_back(c);
    return out;
}

// --- Storage ---

std::string MemoryCloud::downloadURLFor(const std::string& path) {
    return "memory://storage/" + path;
}

void MemoryCloud::upload(const std::string& path, std::vector<std::uint8_t> bytes, std::string contentType,
                         Completion done) {
    std::optional<Error> error = takeFailure("upload");
    if (!error) error = checkStoragePath(path);
    // An upload to a path already in use replaces both bytes and content type.
    if (!error) objects_[path] = StoredObject{std::move(bytes), std::move(contentType)};
    complete(std::move(done), error);
}

void MemoryCloud::downloadURL(const std::string& path, std::function<void(Result<std::string>)> done) {
    std::optional<Error> error = takeFailure("downloadURL");
    if (!error) error = checkStoragePath(path);
    if (!error && !objects_.count(path)) error = Error::notFound("no object at " + path);
    if (error) {
        post([done = std::move(done), error = *error] {
            if (done) done(error);
        });
        return;
    }
    post([done = std::move(done), url = downloadURLFor(path)] {
        if (done) done(url);
    });
}

void MemoryCloud::deleteObject(const std::string& path, Completion done) {
    std::optional<Error> error = takeFailure("deleteObject");
    if (!error) error = checkStoragePath(path);
    // erase() returns the number of entries removed, so 0 means that nothing was stored there.
    if (!error && objects_.erase(path) == 0) error = Error::notFound("no object at " + path);
    complete(std::move(done), error);
}

void MemoryCloud::putObject(const std::string& path, StoredObject object) {
    objects_[path] = std::move(object);
}

// --- Analytics ---

void MemoryCloud::logEvent(const std::string& name, Fields parameters) {
    events_.push_back(Event{name, std::move(parameters)});
}

void MemoryCloud::setUserProperty(const std::string& name, std::optional<std::string> value) {
    if (value)
        userProperties_[name] = std::move(*value);
    else
        userProperties_.erase(name);
}

// --- Remote configuration ---

void MemoryCloud::setMinimumFetchInterval(double seconds) {
    minimumFetchInterval_ = seconds;
}

void MemoryCloud::setRemoteConfigValues(Fields values) {
    remoteValues_ = std::move(values);
}

void MemoryCloud::setNextFetchStatus(RemoteConfigFetchStatus status) {
    nextFetchStatus_ = status;
}

// Picks a status in order of priority: planned error, preset status, throttling, success. A
// planned error leaves the preset status for the next fetch, and a preset success gets through
// even within the minimum interval.
void MemoryCloud::fetchConfig(std::function<void(RemoteConfigFetchStatus, std::optional<Error>)> done) {
    ++fetchCount_;
    std::optional<Error> error = takeFailure("fetchConfig");
    RemoteConfigFetchStatus status = RemoteConfigFetchStatus::success;
    double now = kit::MainQueue::main().now();
    if (error) {
        status = RemoteConfigFetchStatus::failure;
    } else if (nextFetchStatus_) {
        status = *nextFetchStatus_;
        nextFetchStatus_.reset();
    } else if (lastFetchTime_ && now - *lastFetchTime_ < minimumFetchInterval_) {
        status = RemoteConfigFetchStatus::throttled;
    }
    // A preset failure status comes without an error, so one is supplied; throttling is reported
    // with none.
    if (status == RemoteConfigFetchStatus::failure && !error) error = Error::unavailable("fetch failed");
    if (status == RemoteConfigFetchStatus::success) {
        // Only held ready here: configBool() does not see these values until activateConfig()
        // runs.
        fetchedValues_ = remoteValues_;
        lastFetchTime_ = now;
    }
    if (status != RemoteConfigFetchStatus::noFetchYet) lastFetchStatus_ = status;
    post([done = std::move(done), status, error] {
        if (done) done(status, error);
    });
}

void MemoryCloud::activateConfig(std::function<void(bool, std::optional<Error>)> done) {
    std::optional<Error> error = takeFailure("activateConfig");
    bool changed = false;
    if (!error) {
        // Compared before the copy, so a second activation without a new fetch in between reports
        // false.
        changed = activeValues_ != fetchedValues_;
        activeValues_ = fetchedValues_;
    }
    post([done = std::move(done), changed, error] {
        if (done) done(changed, error);
    });
}

bool MemoryCloud::configBool(const std::string& key) const {
    auto found = activeValues_.find(key);
    // Reads active values only; a key that is absent gives false.
    return found != activeValues_.end() && found->second.asBool();
}

RemoteConfigFetchStatus MemoryCloud::lastFetchStatus() const {
    return lastFetchStatus_;
}

// --- Messaging ---

std::optional<std::string> MemoryCloud::registrationToken() const {
    return token_;
}

void MemoryCloud::setMessagingDelegate(std::weak_ptr<MessagingDelegate> delegate) {
    messagingDelegate_ = delegate;
    // A token that is already known is sent to the new delegate, so it does not matter whether
    // token or delegate is set first. Without a token nothing is posted.
    if (token_) {
        post([delegate, token = token_] {
            if (auto d = delegate.lock()) d->messagingDidReceiveRegistrationToken(token);
        });
    }
}

void MemoryCloud::setPlatformPushToken(std::vector<std::uint8_t> token) {
    platformPushToken_ = std::move(token);
}

void MemoryCloud::setRegistrationToken(std::optional<std::string> token) {
    token_ = token;
    // The delegate is captured as it is now, so replacing it later does not redirect this message.
    // The weak pointer lets the task pass quietly when the delegate is gone. Clearing the token is
    // reported too, as nullopt.
    post([delegate = messagingDelegate_, token] {
        if (auto d = delegate.lock()) d->messagingDidReceiveRegistrationToken(token);
    });
}

} // namespace cloud
