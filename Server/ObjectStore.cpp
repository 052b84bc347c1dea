/*
 * Joins the metadata in the store with the bytes in ObjectBytes, so that a path's record names the
 * version to read. Writing goes from create(), which picks a random generation, through
 * StoredObjectWriter to commit(), which finishes the bytes, saves the record and publishes, in
 * that order. Reading looks up the record first and opens the generation it names. Download links
 * carry a token derived from key_; objectForURL() takes such a link apart again and checks the
 * token against the record's hash.
 */
#include "Server/ObjectStore.h"

#include "Cloud/Path.h"
#include "Kit/Foundation/Log.h"
#include "Server/Crypto.h"
#include "Server/HttpDownload.h"
#include "Server/UrlCoding.h"

#include <stdexcept>

namespace server {

namespace {

// The token of an object written by this server: derived from a key kept outside the store, so the
// store holds only its hash and a copy of the store does not open any download.
std::string derivedToken(const std::string& key, const ObjectRecord& object) {
    return crypto::hmacSha256Hex(key, object.path + "\n" + object.generation);
}

} // namespace

// One upload. bytes_ is set while the upload is open and null after a commit or a failure;
// dropping the writer earlier leaves the metadata untouched. It refers to its ObjectStore, which
// must outlive it.
class StoredObjectWriter final : public ObjectWriter {
  public:
    StoredObjectWriter(ObjectStore& owner, std::string path, std::string generation,
                       std::unique_ptr<ObjectBytesWriter> bytes)
        : owner_(owner), path_(std::move(path)), generation_(std::move(generation)),
          bytes_(std::move(bytes)) {}

    void write(const char* data, std::size_t size) override {
        if (!bytes_) throw std::runtime_error("the object is already committed");
        try {
            bytes_->write(data, size);
        } catch (...) {
            // A failed write ends the upload: commit() then finds no bytes and fails, so a
            // truncated object cannot be committed.
            bytes_.reset();
            throw;
        }
    }

    // commit() saves the count before it lets go of bytes_, so the size can still be asked for
    // afterwards.
    std::int64_t written() const override { return bytes_ ? bytes_->written() : written_; }

    // A full disk and errors from saving the record are thrown; other failures to finish or
    // publish the bytes give nullopt with a message in `error`.
    std::optional<ObjectRecord> commit(const std::string& contentType, std::string* error) override {
        auto fail = [&](const std::string& message) -> std::optional<ObjectRecord> {
            bytes_.reset();
            if (error) *error = message;
            return std::nullopt;
        };
        if (!bytes_) return fail("cannot write object " + path_);
        written_ = bytes_->written();
        // Durable first, under a generation no metadata names yet.
        try {
            bytes_->finish();
        } catch (const StorageFull&) {
            bytes_.reset();
            throw;
        } catch (const std::exception& e) {
            kit::log("lumo-server: cannot write object " + path_ + ": " + e.what());
            return fail("cannot write object " + path_);
        }
        ObjectRecord record{path_, contentType, written_, "", "", generation_};
        // The token depends on path and generation, so each commit gives a new one and a link to
        // the former version no longer matches.
        record.downloadToken = derivedToken(owner_.key_, record);
        record.tokenHash = crypto::sha256Hex(record.downloadToken);
        // Then the metadata, then the bytes become the path's: when either step fails the object
        // stays as it was (a dropped writer removes its bytes).
        auto before = owner_.store_.object(record.path);
        try {
            owner_.store_.putObject(record);
        } catch (...) {
            bytes_.reset();
            throw;
        }
        try {
            bytes_->publish(before ? std::optional<std::string>(before->generation) : std::nullopt);
        } catch (const std::exception& e) {
            kit::log("lumo-server: cannot publish object " + path_ + ": " + e.what());
            // Puts the metadata back as it was: the former record returns, or the new one is
            // deleted when the path had none. Otherwise the record would name a generation whose
            // bytes were not published.
            if (before)
                owner_.store_.putObject(*before);
            else
                owner_.store_.deleteObject(record.path);
            return fail("cannot write object " + path_);
        }
        bytes_.reset();
        return record;
    }

  private:
    ObjectStore& owner_;
    std::string path_, generation_;
    std::unique_ptr<ObjectBytesWriter> bytes_;
    std::int64_t written_ = 0;
};

ObjectStore::ObjectStore(Store& store, std::filesystem::path folder, std::string baseURL)
    : ObjectStore(store, std::make_unique<FolderObjectBytes>(std::move(folder)), std::move(baseURL)) {}

// The key is fetched once, which may create it, and then serves every token this object derives.
// folder_ is set only when the bytes live in a folder.
ObjectStore::ObjectStore(Store& store, std::unique_ptr<ObjectBytes> bytes, std::string baseURL)
    : store_(store), bytes_(std::move(bytes)), baseURL_(std::move(baseURL)) {
    if (!bytes_) throw std::invalid_argument("ObjectStore needs its bytes");
    if (auto* folder = dynamic_cast<FolderObjectBytes*>(bytes_.get())) folder_ = folder->folder();
    key_ = bytes_->downloadKey();
}

std::optional<std::filesystem::path> ObjectStore::fileFor(const std::string& path) const {
    if (auto* folder = dynamic_cast<FolderObjectBytes*>(bytes_.get())) return folder->fileFor(path);
    return std::nullopt;
}

// The parsed path's text goes both to the bytes and to the writer, so the record and the bytes are
// filed under the same path.
std::unique_ptr<ObjectWriter> ObjectStore::create(const std::string& path, std::string* error) {
    auto parsed = cloud::Path::parse(path, error);
    if (!parsed) return nullptr;
    std::string generation = crypto::randomHex(16);
    auto bytes = bytes_->create(parsed->string(), generation, error);
    if (!bytes) return nullptr;
    return std::make_unique<StoredObjectWriter>(*this, parsed->string(), generation, std::move(bytes));
}

std::optional<ObjectRecord> ObjectStore::put(const std::string& path, const std::string& bytes,
                                             const std::string& contentType, std::string* error) {
    auto writer = create(path, error);
    if (!writer) return std::nullopt;
    // Throws when the bytes cannot be written, so commit() is reached only with all of them.
    writer->write(bytes.data(), bytes.size());
    return writer->commit(contentType, error);
}

std::optional<ObjectRecord> ObjectStore::metadata(const std::string& path) const {
    auto record = store_.object(path);
    // Filled in only when the record brings no token. The same key, path and generation give the
    // same token that commit() returned.
    if (record && record->downloadToken.empty()) record->downloadToken = derivedToken(key_, *record);
    return record;
}

std::unique_ptr<ObjectReader> ObjectStore::open(const std::string& path) const {
    auto record = store_.object(path);
    if (!record || !cloud::Path::parse(path)) return nullptr;
    return bytes_->open(record->path, record->generation);
}

std::optional<std::string> ObjectStore::read(const std::string& path) const {
    auto reader = open(path);
    if (!reader) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(reader->size()), '\0');
    std::size_t done = 0;
    // A read may give fewer bytes than asked for, so the loop goes on from `done`. If the reader
    // ends early, the text is cut to what arrived: 7 of 10 bytes give a text of 7.
    while (done < bytes.size()) {
        std::size_t n =
            reader->read(static_cast<std::int64_t>(done), bytes.data() + done, bytes.size() - done);
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

bool ObjectStore::remove(const std::string& path) {
    // Read before the deletion, because the generation needed to find the bytes goes with the
    // record.
    auto record = store_.object(path);
    if (!store_.deleteObject(path)) return false;
    if (!cloud::Path::parse(path)) return true;
    try {
        bytes_->remove(path, record ? record->generation : std::string());
    } catch (const std::exception& e) {
        // The metadata is gone, so the object is; the sweep removes the bytes later.
        kit::log("lumo-server: cannot remove the bytes of " + path + ": " + e.what());
    }
    return true;
}

// Removes bytes only; the records are not touched here. A failure on a single path is logged and
// the rest still run, but an error from removing the owner's prefix reaches the caller.
void ObjectStore::removeFiles(const std::vector<std::string>& paths, const std::string& owner) {
    const bool ownerValid = cloud::Path::isValidSegment(owner);
    for (const auto& path : paths) {
        // What is under the owner goes with the owner's prefix below.
        if (ownerValid && path.rfind(owner + "/", 0) == 0) continue;
        if (!cloud::Path::parse(path)) continue;
        try {
            bytes_->remove(path, {});
        } catch (const std::exception& e) {
            kit::log("lumo-server: cannot remove the bytes of " + path + ": " + e.what());
        }
    }
    if (ownerValid) bytes_->removePrefix(owner);
}

std::size_t ObjectStore::sweepTemporaryFiles(std::chrono::seconds minimumAge) {
    // Housekeeping: a storage that does not answer now is swept next time.
    try {
        return bytes_->sweep(
            [this](const std::string& path, const std::string& generation) {
                // Bytes of a generation other than the recorded one count as leftovers, even
                // though the path itself still has an object.
                auto record = store_.object(path);
                return record && (generation.empty() || record->generation == generation);
            },
            minimumAge);
    } catch (const std::exception& e) {
        kit::log(std::string("lumo-server: cannot sweep ") + bytes_->describe() + ": " + e.what());
        return 0;
    }
}

void ObjectStore::ping() const {
    bytes_->ping();
}

std::string ObjectStore::downloadURL(const ObjectRecord& object) const {
    std::string token = object.downloadToken.empty() ? derivedToken(key_, object) : object.downloadToken;
    return baseURL_ + "/v1/storage/" + url::encodePath(object.path) + "?token=" + token;
}

std::optional<std::string> ObjectStore::presignedURL(const ObjectRecord& object) const {
    // The address leads straight to the storage, so the content type and whether to download as an
    // attachment are decided now and passed along.
    bool attachment = false;
    std::string type = servedContentType(object.contentType, &attachment);
    return bytes_->presignedURL(object.path, object.generation, type, attachment);
}

std::optional<ObjectRecord> ObjectStore::objectForURL(const std::string& url) const {
    // Accept any host: the server may be reached under several names; the token is what counts.
    std::string_view rest = url;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    auto target = url::parseTarget(rest);
    if (!target) return std::nullopt;
    const std::string prefix = "/v1/storage/";
    if (target->path.rfind(prefix, 0) != 0) return std::nullopt;
    auto path = url::decodePath(target->path.substr(prefix.size()));
    if (!path) return std::nullopt;
    auto object = metadata(path->string());
    auto token = target->query.find("token");
    // A missing object, a missing token and a wrong one give the same answer, so the caller cannot
    // tell them apart.
    if (!object || token == target->query.end() || !tokenMatches(*object, token->second)) return std::nullopt;
    return object;
}

// Hashes the given token and compares it with the stored hash, in a time that does not show how
// much of it agrees. A record without a hash matches no token.
bool ObjectStore::tokenMatches(const ObjectRecord& object, const std::string& token) {
    return !object.tokenHash.empty() && !token.empty() &&
           crypto::constantTimeEquals(object.tokenHash, crypto::sha256Hex(token));
}

// Every commit has a new generation, so the tag changes even when the same bytes are written
// again. The quotes belong to the HTTP syntax of the tag.
std::string ObjectStore::entityTag(const ObjectRecord& object) {
    return "\"" + object.generation + "\"";
}

} // namespace server
