/*
 * Loads a tagged photo index, ranks its photographs against a prompt's terms and decodes the
 * chosen one on demand. load() checks the index and turns its tags into terms; choose() then
 * filters the photographs, ranks them with score() and lets the seed settle ties; picture()
 * supplies the pixels. The photo list is not changed once loaded, so the decoded-picture cache is
 * the only state that changes during use, and a mutex guards it. Cache entries are keyed by a
 * photograph's address, so picture() must be given an element of this library, not a copy.
 */
#include "Server/generation/PhotoLibrary.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/ParsedPrompt.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <list>
#include <mutex>
#include <sstream>

namespace server {
namespace {

// A subject outweighs the scene, and the main subject everything else together: a picture of
// "an astronaut among stars" starts from the astronaut, not from the sky full of stars.
constexpr int mainSubjectWeight = 100, subjectWeight = 10, mainSceneWeight = 3, sceneWeight = 4,
              lookWeight = 1, unaskedSubjectCost = 2;
// Decoded pictures kept: enough for a video's key frames and a pack's backgrounds.
constexpr std::size_t decodedKept = 8;

bool has(const std::vector<std::string>& list, const std::string& term) {
    return std::find(list.begin(), list.end(), term) != list.end();
}

// Tags become matching terms the way prompt words do, so "kittens" in an index meets "cat".
std::vector<std::string> terms(const nlohmann::json& entry, const char* key) {
    std::vector<std::string> out;
    if (!entry.contains(key) || !entry[key].is_array()) return out;
    for (const auto& tag : entry[key]) {
        if (!tag.is_string()) continue;
        // term() does not lower-case its input, so tags in the index must already be lower-case to
        // meet a prompt's words.
        std::string t = ParsedPrompt::term(tag.get<std::string>());
        // Different tags can fold into one term, as "kitten" and "cat" do; only the first is kept.
        if (!t.empty() && !has(out, t)) out.push_back(std::move(t));
    }
    return out;
}

} // namespace

// Held through a pointer because a mutex cannot be moved. Moving a library moves the vector's
// storage along with this cache, so the addresses used as keys stay valid.
struct PhotoLibrary::Cache {
    std::mutex mutex;
    std::list<std::pair<const Photo*, std::shared_ptr<const Bitmap>>> recent; // most recent first
};

PhotoLibrary::PhotoLibrary() : cache_(std::make_unique<Cache>()) {}
PhotoLibrary::PhotoLibrary(PhotoLibrary&&) noexcept = default;
PhotoLibrary& PhotoLibrary::operator=(PhotoLibrary&&) noexcept = default;
// Defined here, where Cache is a complete type, because unique_ptr needs that to delete it.
PhotoLibrary::~PhotoLibrary() = default;

PhotoLibrary PhotoLibrary::load(const std::filesystem::path& folder, std::string* error) {
    PhotoLibrary library;
    // Every refusal goes through here, and photographs accepted so far are dropped, so one bad
    // entry leaves the library empty rather than partly filled.
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        library.photos_.clear();
        return std::move(library);
    };
    std::ifstream in(folder / "index.json");
    if (!in) return fail("no " + (folder / "index.json").string());
    // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
    // and so fails the next test.
    auto index = nlohmann::json::parse(in, nullptr, false);
    if (!index.is_object() || !index.contains("photos") || !index["photos"].is_array())
        return fail((folder / "index.json").string() + " has no \"photos\" list");
    for (const auto& entry : index["photos"]) {
        if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string())
            return fail("a photo entry without a file");
        std::string file = entry["file"].get<std::string>();
        // Names only: the index never reaches outside its folder.
        if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos)
            return fail("a photo file name with a path: " + file);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(folder / file, ec) ||
            std::filesystem::file_size(folder / file, ec) == 0)
            return fail(file + ": missing or empty");
        Photo photo;
        photo.id = entry.value("id", file);
        photo.people = entry.value("people", false);
        photo.neutral = entry.value("neutral", false);
        photo.subjects = terms(entry, "subjects");
        photo.scene = terms(entry, "scene");
        photo.colours = terms(entry, "colours");
        if (entry.contains("time") && entry["time"].is_string())
            photo.time = ParsedPrompt::term(entry["time"].get<std::string>());
        // An index of plain tags (older ones, hand-made test libraries): every tag names a subject.
        for (auto& tag : terms(entry, "tags"))
            if (!has(photo.subjects, tag)) photo.subjects.push_back(std::move(tag));
        photo.file = folder / file;
        library.photos_.push_back(std::move(photo));
    }
    return library;
}

std::shared_ptr<const PhotoLibrary> PhotoLibrary::builtIn() {
    static std::once_flag once;
    static std::shared_ptr<const PhotoLibrary> library;
    // Callers arriving during the first load wait for it. An empty result is kept as well, so a
    // missing folder is logged once and not tried again.
    std::call_once(once, [] {
        std::string error;
        auto folder = kit::Bundle::main().resourcePath() / "photos";
        library = std::make_shared<const PhotoLibrary>(load(folder, &error));
        if (library->empty())
            kit::log("Offline renderer: no photographs (" + error + "); drawing scenes instead");
    });
    return library;
}

std::shared_ptr<const Bitmap> PhotoLibrary::picture(const Photo& photo) const {
    {
        std::lock_guard lock(cache_->mutex);
        auto& recent = cache_->recent;
        auto it =
            std::find_if(recent.begin(), recent.end(), [&](const auto& e) { return e.first == &photo; });
        if (it != recent.end()) {
            // splice relinks the node without copying it, so the iterator is still good for the
            // return below.
            recent.splice(recent.begin(), recent, it);
            return it->second;
        }
    }
    // Decoded outside the lock: two renders of different photographs do not wait for each other.
    std::ifstream in(photo.file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::shared_ptr<const Bitmap> decoded;
    try {
        decoded = std::make_shared<const Bitmap>(ImageCodec::decode(bytes.str()));
    } catch (const GenerationError& e) {
        kit::log("Offline renderer: photograph " + photo.id + " unreadable (" + e.what() + ")");
        // A failure is not cached, so the next request for this photograph tries the file again.
        return nullptr;
    }
    std::lock_guard lock(cache_->mutex);
    auto& recent = cache_->recent;
    // Another thread may have decoded the same photograph meanwhile. Its entry is replaced to keep
    // one per photograph, and whoever holds the older bitmap keeps it alive through the shared
    // pointer.
    std::erase_if(recent, [&](const auto& e) { return e.first == &photo; });
    recent.emplace_front(&photo, decoded);
    // Each call adds at most one entry, so dropping one from the back, the least recently used, is
    // enough to hold the limit.
    if (recent.size() > decodedKept) recent.pop_back();
    return decoded;
}

// For the terms cat, snow, night with cat as the main term, a photograph of a cat in snow at night
// gets 110 + 4 + 1 = 115. One of a dog in snow with no time set gets 4 - 2 = 2. An empty mainTerm
// gives no term the extra weight.
int PhotoLibrary::score(const Photo& photo, const std::vector<std::string>& terms,
                        const std::string& mainTerm) {
    int total = 0;
    bool subjectMet = false;
    std::vector<std::string> counted;
    for (const auto& term : terms) {
        if (has(counted, term)) continue; // "a cat and another cat" is not two cats' worth
        counted.push_back(term);
        if (has(photo.subjects, term)) {
            total += subjectWeight + (term == mainTerm ? mainSubjectWeight : 0);
            subjectMet = true;
        } else if (has(photo.scene, term)) {
            total += sceneWeight + (term == mainTerm ? mainSceneWeight : 0);
        }
        // Separate from the chain above, so a term that already counted as subject or scene can
        // still earn this point.
        if (has(photo.colours, term) || photo.time == term) total += lookWeight;
    }
    // A flat cost, however many subjects the photograph has. It is smaller than sceneWeight, so a
    // scene match stays above zero, but a photograph matching nothing ends at -2.
    if (!subjectMet && !photo.subjects.empty()) total -= unaskedSubjectCost;
    return total;
}

// Tries four groups in turn until one has a candidate: photographs matching a term, neutral ones,
// those without people, then the whole library. The returned pointer belongs to the library and is
// valid only while its photographs are.
const PhotoLibrary::Photo* PhotoLibrary::choose(const std::vector<std::string>& terms, std::uint64_t seed,
                                                bool allowPeople) const {
    if (photos_.empty()) return nullptr;
    // The main term is the first one any photograph shows, as its subject or its scene.
    std::string mainTerm;
    for (const auto& term : terms) {
        if (std::any_of(photos_.begin(), photos_.end(),
                        [&](const Photo& p) { return has(p.subjects, term) || has(p.scene, term); })) {
            mainTerm = term;
            break;
        }
    }
    // Colour and time of day do not let a photograph in; they only rank those that share a subject
    // or scene with the prompt.
    auto matches = [&](const Photo& p) {
        return std::any_of(terms.begin(), terms.end(),
                           [&](const std::string& t) { return has(p.subjects, t) || has(p.scene, t); });
    };
    auto best = [&](bool neutralOnly) {
        std::vector<const Photo*> found;
        int bestScore = 0;
        for (const auto& photo : photos_) {
            if (photo.people && !allowPeople) continue;
            if (neutralOnly ? !photo.neutral : !matches(photo)) continue;
            int s = score(photo, terms, mainTerm);
            // The first candidate is taken whatever its score, because scores can be negative and
            // would otherwise lose to the initial zero.
            if (found.empty() || s > bestScore) {
                bestScore = s;
                found.clear();
            }
            if (s == bestScore) found.push_back(&photo);
        }
        return found;
    };
    auto found = best(false);
    // Nothing named: a neutral photograph, never somebody's likeness or a confident wrong subject.
    if (found.empty()) found = best(true);
    if (found.empty()) {
        for (const auto& photo : photos_)
            if (!photo.people) found.push_back(&photo);
    }
    // Reached only when every photograph shows people. One is returned even if allowPeople is
    // false, so a library with photographs never gives null.
    if (found.empty()) return &photos_[seed % photos_.size()];
    // Candidates keep the index's order, so seed 7 among three equals picks the second (7 % 3 =
    // 1), and reordering index.json can change the pick.
    return found[seed % found.size()];
}

} // namespace server
