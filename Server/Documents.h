#pragma once

#include "Cloud/DocumentSnapshot.h"
#include "Cloud/Path.h"
#include "Cloud/Query.h"
#include "Cloud/Value.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace server {

class Store;

// What a listener watches: one document, or a query over one collection.
using ListenTarget = std::variant<cloud::Path, cloud::Query>;

// The document database on top of the store. Writes are serialised, committed, and then every
// listener whose target the write touches gets the new state, in commit order. Thread-safe.
// Server code (the HTTP layer and callables) writes through here so listeners see its writes.
class Documents {
  public:
    enum class WriteKind { set, merge, update };
    enum class Outcome { ok, notFound, denied };
    // Access check run inside the write, on the state before and after it (`after.exists` is
    // false for a delete). Returning false leaves the document unchanged.
    using WriteCheck =
        std::function<bool(const cloud::DocumentSnapshot& before, const cloud::DocumentSnapshot& after)>;
    // Receives the target's documents (zero or one for a document target).
    using Listener = std::function<void(const std::vector<cloud::DocumentSnapshot>& documents)>;
    using ListenerId = std::uint64_t;
    // For listeners that forward the state as text (the HTTP streams): the text is made once per
    // change and target, however many listeners share the target.
    using Encoder = std::function<std::string(const std::vector<cloud::DocumentSnapshot>& documents)>;
    using EncodedListener = std::function<void(const std::shared_ptr<const std::string>& text)>;

    explicit Documents(Store& store);
    ~Documents();
    Documents(const Documents&) = delete;
    Documents& operator=(const Documents&) = delete;

    // Delivers to this server's listeners the changes that other servers sharing the store make
    // (nothing for a store of one server), on a thread of its own, in order per document and never
    // the same state twice. Call before serving; stopWatching() before `io` goes.
    void watchOtherServers(boost::asio::io_context& io);
    void stopWatching();

    [[nodiscard]] cloud::DocumentSnapshot get(const cloud::Path& document) const;
    // The query's documents; the caller validates the query first.
    [[nodiscard]] std::vector<cloud::DocumentSnapshot> query(const cloud::Query& query) const;
    [[nodiscard]] std::vector<cloud::DocumentSnapshot> read(const ListenTarget& target) const;

    // Replaces the document.
    cloud::DocumentSnapshot set(const cloud::Path& document, cloud::Fields fields);
    // Merges into the document (nested maps merge too), creating it when missing.
    cloud::DocumentSnapshot merge(const cloud::Path& document, cloud::Fields fields);
    // Replaces the named top-level fields; nullopt when the document is missing.
    std::optional<cloud::DocumentSnapshot> update(const cloud::Path& document, cloud::Fields fields);
    // True when the document was there.
    bool remove(const cloud::Path& document);
    // Runs `remove`, which deletes documents in the store directly and answers their paths, inside the
    // write order, then tells the listeners of each.
    void removeAll(const std::function<std::vector<cloud::Path>()>& remove);

    // Writes all of `documents` (replacing them) in one transaction, once per store: nothing when
    // `marker` is set already (see Store::putDocumentsOnce). True when this call wrote them.
    bool setAllOnce(const std::string& marker,
                    const std::vector<std::pair<cloud::Path, cloud::Fields>>& documents);

    // The general forms of the writes above, with an access check inside the transaction.
    Outcome write(const cloud::Path& document, WriteKind kind, cloud::Fields fields, const WriteCheck& check,
                  cloud::DocumentSnapshot* written = nullptr);
    Outcome remove(const cloud::Path& document, const WriteCheck& check);

    // Delivers the current state at once (on the calling thread), then after every committed
    // change touching the target (on the writer's thread: keep the listener short).
    // `requiredUserId`: documents whose "userId" is another text are left out of what this
    // listener sees.
    ListenerId listen(ListenTarget target, Listener listener, std::optional<std::string> requiredUserId = {});
    // Like listen, delivering the encoder's text. Set the encoder before the first such listener.
    ListenerId listenEncoded(ListenTarget target, EncodedListener listener,
                             std::optional<std::string> requiredUserId = {});
    void setEncoder(Encoder encoder);
    void removeListener(ListenerId id);
    [[nodiscard]] std::size_t listenerCount() const;

    // Deep merge used by `merge` (exposed for tests of its rules).
    [[nodiscard]] static cloud::Fields merged(const cloud::Fields& base, const cloud::Fields& changes);

  private:
    struct Registration {
        ListenTarget target;
        Listener listener;
        EncodedListener encodedListener;
        std::optional<std::string> requiredUserId;
        // A digest of the state last delivered (on a shared store), so a change that another
        // server announces after this one was seen already is not delivered twice.
        std::uint64_t delivered = 0;
    };

    ListenerId add(std::shared_ptr<Registration> registration);

    // `elsewhere`: the change was made by another server; listeners that have its state already
    // are skipped. Empty `changed`: every target is read again.
    void notify(const cloud::Path& changed, bool elsewhere = false);
    void deliverChangesFromElsewhere();
    [[nodiscard]] static std::uint64_t digest(const std::vector<cloud::DocumentSnapshot>& documents);
    [[nodiscard]] static std::vector<cloud::DocumentSnapshot>
    filtered(std::vector<cloud::DocumentSnapshot> documents, const std::optional<std::string>& userId);

    Store& store_;
    // Held across a write and its notifications, so listeners see changes in commit order.
    mutable std::recursive_mutex writeMutex_;
    mutable std::mutex listenersMutex_;
    std::map<ListenerId, std::shared_ptr<Registration>> listeners_;
    ListenerId nextId_ = 1;
    Encoder encoder_;
    const bool shared_;

    // Changes announced by other servers, waiting for delivery (each path once; a path waiting
    // already is read when its turn comes, so a later change of it needs no second entry).
    std::mutex elsewhereMutex_;
    std::condition_variable elsewhereWake_;
    std::deque<std::string> elsewhere_;
    std::set<std::string> elsewhereQueued_;
    bool resyncWanted_ = false;
    bool stopping_ = false;
    std::thread elsewhereThread_;
};

} // namespace server
