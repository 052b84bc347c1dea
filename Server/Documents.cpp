/*
 * Reads documents and queries from the store, writes to it and hands the resulting state to
 * registered listeners. The writing methods hold writeMutex_ through both the store's transaction
 * and notify, which reads each touched target again instead of passing on the changed document. On
 * a shared store a second path joins in: the change feed queues paths, a thread takes them off and
 * calls the same notify, and digests stop a state already delivered from going out again.
 * writeMutex_ is taken before listenersMutex_, and elsewhereMutex_ is released before writeMutex_
 * is taken.
 */
#include "Server/Documents.h"

#include "Server/Store.h"

#include "Cloud/Json.h"
#include "Kit/Foundation/Log.h"

#include <map>

namespace server {

namespace {

// Text that is equal for listeners watching the same target, used as notify's cache key. A query
// on "notes" where done is true, newest "time" first, at most 10, gives
// "q:notes|w:done=true|o:time-|l:10"; the prefixes keep documents and queries apart.
std::string targetKey(const ListenTarget& target) {
    if (auto path = std::get_if<cloud::Path>(&target)) return "d:" + path->string();
    const auto& q = std::get<cloud::Query>(target);
    std::string key = "q:" + q.collection();
    if (q.where()) key += "|w:" + q.where()->field + "=" + cloud::json::dump(q.where()->value);
    if (q.order()) key += "|o:" + q.order()->field + (q.order()->descending ? "-" : "+");
    if (q.limitCount()) key += "|l:" + std::to_string(*q.limitCount());
    return key;
}

} // namespace

Documents::Documents(Store& store) : store_(store), shared_(store.shared()) {}

Documents::~Documents() {
    stopWatching();
}

void Documents::watchOtherServers(boost::asio::io_context& io) {
    // A second call while the thread runs does nothing, so there is one delivery thread at most.
    if (!shared_ || elsewhereThread_.joinable()) return;
    elsewhereThread_ = std::thread([this] { deliverChangesFromElsewhere(); });
    // Both callbacks only queue work and wake the thread. Reading and delivering need writeMutex_
    // and can take long, so they stay off the thread that runs the feed.
    store_.watchChanges(io, ChangeFeed{[this](const cloud::Path& changed) {
                                           std::lock_guard lock(elsewhereMutex_);
                                           if (elsewhereQueued_.insert(changed.string()).second)
                                               elsewhere_.push_back(changed.string());
                                           elsewhereWake_.notify_one();
                                       },
                                       [this] {
                                           std::lock_guard lock(elsewhereMutex_);
                                           resyncWanted_ = true;
                                           elsewhereWake_.notify_one();
                                       }});
}

void Documents::stopWatching() {
    store_.stopWatching();
    {
        // Set under the mutex, so the thread cannot test its condition, miss the flag and then
        // sleep through the wake. The flag is not cleared again: stopping is final for this
        // object.
        std::lock_guard lock(elsewhereMutex_);
        stopping_ = true;
    }
    elsewhereWake_.notify_all();
    // No longer joinable after the first join, so the destructor can follow an explicit stop.
    if (elsewhereThread_.joinable()) elsewhereThread_.join();
}

void Documents::deliverChangesFromElsewhere() {
    std::unique_lock lock(elsewhereMutex_);
    while (true) {
        elsewhereWake_.wait(lock, [&] { return stopping_ || resyncWanted_ || !elsewhere_.empty(); });
        // Stopping wins over waiting work, so queued paths are dropped rather than delivered.
        if (stopping_) return;
        std::optional<cloud::Path> changed;
        bool resync = false;
        if (resyncWanted_) {
            // Everything is read again: what waited is part of it.
            resyncWanted_ = false;
            resync = true;
            elsewhere_.clear();
            elsewhereQueued_.clear();
        } else {
            std::string path = std::move(elsewhere_.front());
            elsewhere_.pop_front();
            // Unmarked before the document is read, so a change announced during the delivery is
            // queued again instead of being lost.
            elsewhereQueued_.erase(path);
            changed = cloud::Path::parse(path);
            // Skips a path that does not parse, with the lock still held as the wait above
            // requires.
            if (!changed) continue;
        }
        // Released during delivery so the feed can go on queueing, and so this thread does not
        // hold it while waiting for a writer.
        lock.unlock();
        // An exception leaving a thread's function would end the process, so a failed delivery is
        // logged and the loop goes on to the next change.
        try {
            std::lock_guard write(writeMutex_);
            notify(resync ? cloud::Path() : *changed, true);
        } catch (const std::exception& e) {
            kit::log(std::string("lumo-server: changes from other servers: ") + e.what());
        }
        lock.lock();
    }
}

// Paths and fields go in by list order, so a changed order of results counts as a new state too.
// Setting the lowest bit turns a hash of 6 into 7 and leaves 7 as it is.
std::uint64_t Documents::digest(const std::vector<cloud::DocumentSnapshot>& documents) {
    std::string text;
    for (const auto& document : documents) {
        text += document.path.string();
        text += '\n';
        text += cloud::json::dump(cloud::Value(cloud::Value::Map(document.fields)));
        text += '\n';
    }
    // Never 0: 0 stands for "nothing delivered yet".
    return std::hash<std::string>{}(text) | 1;
}

cloud::DocumentSnapshot Documents::get(const cloud::Path& document) const {
    return store_.document(document);
}

std::vector<cloud::DocumentSnapshot> Documents::query(const cloud::Query& query) const {
    auto collection = cloud::Path::parse(query.collection());
    // A query whose collection is no valid collection path answers an empty list, not an error.
    if (!collection || !collection->isCollection()) return {};
    return query.apply(store_.collection(*collection));
}

std::vector<cloud::DocumentSnapshot> Documents::read(const ListenTarget& target) const {
    if (auto path = std::get_if<cloud::Path>(&target)) {
        auto snapshot = get(*path);
        // A missing document becomes an empty list, which is how a document listener learns of a
        // delete.
        if (!snapshot.exists) return {};
        return {std::move(snapshot)};
    }
    return query(std::get<cloud::Query>(target));
}

// Recurses only where both sides hold a map; otherwise the change replaces the old value. Base
// {a:{x:1,y:2}} with changes {a:{y:3}} gives {a:{x:1,y:3}}, while changes {a:5} give {a:5}. Keys
// absent from the changes stay.
cloud::Fields Documents::merged(const cloud::Fields& base, const cloud::Fields& changes) {
    cloud::Fields out = base;
    for (const auto& [key, value] : changes) {
        auto found = out.find(key);
        if (found != out.end() && found->second.isMap() && value.isMap())
            found->second = cloud::Value(merged(found->second.asMap(), value.asMap()));
        else
            out[key] = value;
    }
    return out;
}

Documents::Outcome Documents::write(const cloud::Path& document, WriteKind kind, cloud::Fields fields,
                                    const WriteCheck& check, cloud::DocumentSnapshot* written) {
    // The mutex is recursive, so a listener called from notify below can write or listen on the
    // same thread without blocking itself.
    std::lock_guard lock(writeMutex_);
    Outcome outcome = Outcome::ok;
    cloud::DocumentSnapshot after{document, true, {}};
    // Read, check and write in one transaction of the store, so a writer on another server cannot
    // come between the read and the write. The decision may run again (a retried conflict): it
    // works on copies.
    auto decided = store_.changeDocument(document, [&](const cloud::DocumentSnapshot& before) {
        // Started afresh on each run, so nothing from an earlier attempt remains in the result.
        after = cloud::DocumentSnapshot{document, true, {}};
        switch (kind) {
        case WriteKind::set:
            after.fields = fields;
            break;
        case WriteKind::merge:
            after.fields = merged(before.fields, fields);
            break;
        case WriteKind::update:
            if (!before.exists) {
                outcome = Outcome::notFound;
                return DocumentDecision{};
            }
            // Unlike merge, a named field is replaced whole: {a:{x:1},b:2} updated with {a:{y:3}}
            // becomes {a:{y:3},b:2}.
            after.fields = before.fields;
            for (const auto& [key, value] : fields)
                after.fields[key] = value;
            break;
        }
        // Runs after the switch, so the check sees the complete document as it would be stored,
        // not just the fields sent.
        if (check && !check(before, after)) {
            outcome = Outcome::denied;
            return DocumentDecision{};
        }
        outcome = Outcome::ok;
        return DocumentDecision{DocumentDecision::Kind::put, after.fields};
    });
    // Without a put, outcome already holds the reason, `written` stays untouched and no listener
    // is called.
    if (decided != DocumentDecision::Kind::put) return outcome;
    if (written) *written = after;
    notify(document);
    return Outcome::ok;
}

Documents::Outcome Documents::remove(const cloud::Path& document, const WriteCheck& check) {
    std::lock_guard lock(writeMutex_);
    Outcome outcome = Outcome::ok;
    auto decided = store_.changeDocument(document, [&](const cloud::DocumentSnapshot& before) {
        // Checked before existence, so a caller who is refused gets denied even when the document
        // is missing.
        if (check && !check(before, cloud::DocumentSnapshot{document, false, {}})) {
            outcome = Outcome::denied;
            return DocumentDecision{};
        }
        if (!before.exists) {
            outcome = Outcome::notFound;
            return DocumentDecision{};
        }
        outcome = Outcome::ok;
        return DocumentDecision{DocumentDecision::Kind::remove, {}};
    });
    if (decided != DocumentDecision::Kind::remove) return outcome;
    notify(document);
    return Outcome::ok;
}

cloud::DocumentSnapshot Documents::set(const cloud::Path& document, cloud::Fields fields) {
    cloud::DocumentSnapshot out;
    write(document, WriteKind::set, std::move(fields), nullptr, &out);
    return out;
}

cloud::DocumentSnapshot Documents::merge(const cloud::Path& document, cloud::Fields fields) {
    cloud::DocumentSnapshot out;
    write(document, WriteKind::merge, std::move(fields), nullptr, &out);
    return out;
}

std::optional<cloud::DocumentSnapshot> Documents::update(const cloud::Path& document, cloud::Fields fields) {
    cloud::DocumentSnapshot out;
    if (write(document, WriteKind::update, std::move(fields), nullptr, &out) != Outcome::ok)
        return std::nullopt;
    return out;
}

bool Documents::setAllOnce(const std::string& marker,
                           const std::vector<std::pair<cloud::Path, cloud::Fields>>& documents) {
    std::lock_guard lock(writeMutex_);
    if (!store_.putDocumentsOnce(marker, documents)) return false;
    // Runs after the whole batch is written, so even the first listener called reads a store that
    // holds all of it.
    for (const auto& [path, fields] : documents)
        notify(path);
    return true;
}

void Documents::removeAll(const std::function<std::vector<cloud::Path>()>& remove) {
    std::lock_guard lock(writeMutex_);
    // The deletes happen in this one call, under the lock, before the first listener is told.
    for (const auto& path : remove())
        notify(path);
}

bool Documents::remove(const cloud::Path& document) {
    return remove(document, nullptr) == Outcome::ok;
}

std::vector<cloud::DocumentSnapshot> Documents::filtered(std::vector<cloud::DocumentSnapshot> documents,
                                                         const std::optional<std::string>& userId) {
    // Without a user everything passes. With one, a document whose "userId" is not text is dropped
    // as well, so unowned documents stay hidden.
    if (!userId) return documents;
    std::erase_if(documents, [&](const cloud::DocumentSnapshot& d) {
        const cloud::Value& owner = d.field("userId");
        return !owner.isString() || owner.asString() != *userId;
    });
    return documents;
}

Documents::ListenerId Documents::listen(ListenTarget target, Listener listener,
                                        std::optional<std::string> requiredUserId) {
    // A registration carries one of the two callbacks and leaves the other null; add and notify
    // test each before calling it.
    return add(std::make_shared<Registration>(
        Registration{std::move(target), std::move(listener), nullptr, std::move(requiredUserId)}));
}

Documents::ListenerId Documents::listenEncoded(ListenTarget target, EncodedListener listener,
                                               std::optional<std::string> requiredUserId) {
    return add(std::make_shared<Registration>(
        Registration{std::move(target), nullptr, std::move(listener), std::move(requiredUserId)}));
}

void Documents::setEncoder(Encoder encoder) {
    // add and notify read the encoder under this same lock.
    std::lock_guard lock(writeMutex_);
    encoder_ = std::move(encoder);
}

Documents::ListenerId Documents::add(std::shared_ptr<Registration> registration) {
    // Under the write lock, so no change can fall between the first state and registration.
    std::lock_guard lock(writeMutex_);
    ListenerId id;
    {
        std::lock_guard listeners(listenersMutex_);
        id = nextId_++;
        listeners_[id] = registration;
    }
    // Read and delivered after listenersMutex_ is released but before the id is returned, so the
    // listener's first call comes before its caller knows the id.
    auto documents = filtered(read(registration->target), registration->requiredUserId);
    if (shared_) registration->delivered = digest(documents);
    if (registration->listener) registration->listener(documents);
    if (registration->encodedListener)
        registration->encodedListener(
            std::make_shared<const std::string>(encoder_ ? encoder_(documents) : std::string()));
    return id;
}

void Documents::removeListener(ListenerId id) {
    // Does not wait for a delivery under way: notify holds its own pointer to the registration, so
    // the listener may still be called after this returns. What it captures must live that long.
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

std::size_t Documents::listenerCount() const {
    std::lock_guard lock(listenersMutex_);
    return listeners_.size();
}

// The callers hold writeMutex_, which keeps deliveries in order and guards the encoder and the
// `delivered` digests.
void Documents::notify(const cloud::Path& changed, bool elsewhere) {
    const bool everything = changed.segments().empty();
    const cloud::Path collection = everything ? cloud::Path() : changed.parent();
    // Collected under listenersMutex_ and called without it, because that mutex is not recursive
    // and a listener that adds or removes listeners would otherwise block itself.
    std::vector<std::shared_ptr<Registration>> touched;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto& [id, registration] : listeners_) {
            if (everything) {
                touched.push_back(registration);
            } else if (auto path = std::get_if<cloud::Path>(&registration->target)) {
                if (*path == changed) touched.push_back(registration);
            } else if (std::get<cloud::Query>(registration->target).collection() == collection.string()) {
                // The query's conditions are not looked at: a change to notes/n1 touches every
                // query on notes, since the document may just have left a result it was in.
                touched.push_back(registration);
            }
        }
    }
    // Many listeners usually watch the same few targets: read (and encode) each target once per change.
    struct Entry {
        std::vector<cloud::DocumentSnapshot> documents;
        std::shared_ptr<const std::string> encoded;
        std::uint64_t digest = 0;
    };
    std::map<std::string, Entry> cache;
    for (const auto& registration : touched) {
        std::string key = targetKey(registration->target);
        // Listeners of one target with different required users see different documents, so they
        // must not share an entry.
        if (registration->requiredUserId) key += "|u:" + *registration->requiredUserId;
        auto found = cache.find(key);
        if (found == cache.end()) {
            Entry entry{filtered(read(registration->target), registration->requiredUserId), {}, 0};
            if (shared_) entry.digest = digest(entry.documents);
            found = cache.emplace(key, std::move(entry)).first;
        }
        Entry& entry = found->second;
        if (shared_) {
            // Another server's announcement of a state this listener has seen already.
            if (elsewhere && registration->delivered == entry.digest) continue;
            // Recorded for this server's own writes too. If a write delivers digest 7 and an
            // announcement from elsewhere then reads the same state, it also gets 7 and is
            // skipped; a local write is delivered even when the digest is unchanged.
            registration->delivered = entry.digest;
        }
        if (registration->listener) registration->listener(entry.documents);
        if (registration->encodedListener) {
            // Made at the first listener that wants text, so targets with only plain listeners
            // cost no encoding. With no encoder set the text is empty.
            if (!entry.encoded)
                entry.encoded =
                    std::make_shared<const std::string>(encoder_ ? encoder_(entry.documents) : std::string());
            registration->encodedListener(entry.encoded);
        }
    }
}

} // namespace server
