#include "Server/generation/PhotoLibrary.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Foundation/Log.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ImageCodec.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <sstream>

namespace server {
namespace {

bool sameStem(const std::string& word, const std::string& tag) {
    if (word == tag) return true;
    auto plural = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() + 1 && a.back() == 's' && a.compare(0, b.size(), b) == 0;
    };
    return plural(word, tag) || plural(tag, word);
}

} // namespace

PhotoLibrary PhotoLibrary::load(const std::filesystem::path& folder, std::string* error) {
    PhotoLibrary library;
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        library.photos_.clear();
        return library;
    };
    std::ifstream in(folder / "index.json");
    if (!in) return fail("no " + (folder / "index.json").string());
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
        std::ifstream picture(folder / file, std::ios::binary);
        std::stringstream bytes;
        bytes << picture.rdbuf();
        Photo photo;
        photo.id = entry.value("id", file);
        photo.people = entry.value("people", false);
        if (entry.contains("tags") && entry["tags"].is_array())
            for (const auto& tag : entry["tags"])
                if (tag.is_string()) photo.tags.push_back(tag.get<std::string>());
        try {
            photo.picture = ImageCodec::decode(bytes.str());
        } catch (const GenerationError& e) {
            return fail(file + ": " + e.what());
        }
        library.photos_.push_back(std::move(photo));
    }
    return library;
}

std::shared_ptr<const PhotoLibrary> PhotoLibrary::builtIn() {
    static std::once_flag once;
    static std::shared_ptr<const PhotoLibrary> library;
    std::call_once(once, [] {
        std::string error;
        auto folder = kit::Bundle::main().resourcePath() / "photos";
        library = std::make_shared<const PhotoLibrary>(load(folder, &error));
        if (library->empty())
            kit::log("Offline renderer: no photographs (" + error + "); drawing scenes instead");
    });
    return library;
}

int PhotoLibrary::score(const Photo& photo, const std::vector<std::string>& words) {
    int total = 0;
    for (const auto& word : words) {
        if (word.size() < 3) continue;
        for (const auto& tag : photo.tags) {
            if (sameStem(word, tag)) {
                total += 4;
                break;
            }
            // "mountainous" and "mountain", "stars" and "starry": a shared start of five letters.
            if (word.size() >= 5 && tag.size() >= 5 && word.compare(0, 5, tag, 0, 5) == 0) {
                total += 1;
                break;
            }
        }
    }
    return total;
}

const PhotoLibrary::Photo* PhotoLibrary::choose(const std::vector<std::string>& words, std::uint64_t seed,
                                                bool allowPeople) const {
    std::vector<const Photo*> best;
    int bestScore = -1;
    for (const auto& photo : photos_) {
        if (photo.people && !allowPeople) continue;
        int s = score(photo, words);
        if (s > bestScore) {
            bestScore = s;
            best.clear();
        }
        if (s == bestScore) best.push_back(&photo);
    }
    // With nothing in the words to go by, nobody's likeness is put into someone else's picture.
    if (bestScore == 0) std::erase_if(best, [](const Photo* p) { return p->people; });
    if (best.empty()) return photos_.empty() ? nullptr : &photos_[seed % photos_.size()];
    return best[seed % best.size()];
}

} // namespace server
