#pragma once

#include "Server/generation/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace server {

// The free photographs the offline renderer starts from, each tagged by what it shows. The folder
// holds index.json (written by tools/content) and the pictures it names. Pictures are decoded
// when first asked for and only the last few stay decoded: the whole library would hold a few
// hundred megabytes.
class PhotoLibrary {
  public:
    struct Photo {
        std::string id;
        // Matching terms (see ParsedPrompt::term): what it shows ("cat", "boat"), where
        // ("lake", "snow"), its main colours, and its time of day ("day", "sunset", "night").
        std::vector<std::string> subjects;
        std::vector<std::string> scene;
        std::vector<std::string> colours;
        std::string time;
        bool people = false;  // shows a person (kept out of backgrounds for portraits)
        bool neutral = false; // no particular subject: stands in when a prompt names nothing here
        std::filesystem::path file;
    };

    PhotoLibrary();
    PhotoLibrary(PhotoLibrary&&) noexcept;
    PhotoLibrary& operator=(PhotoLibrary&&) noexcept;
    ~PhotoLibrary();

    // An empty library, with the reason in `error`, when the folder or its index is missing or broken.
    [[nodiscard]] static PhotoLibrary load(const std::filesystem::path& folder, std::string* error = nullptr);
    // The application's own, from "photos" under its resources; loaded once and shared.
    [[nodiscard]] static std::shared_ptr<const PhotoLibrary> builtIn();

    [[nodiscard]] bool empty() const { return photos_.empty(); }
    [[nodiscard]] const std::vector<Photo>& photos() const { return photos_; }
    // The photograph's pixels; null (and logged) when its file cannot be read or decoded.
    [[nodiscard]] std::shared_ptr<const Bitmap> picture(const Photo& photo) const;

    // How well a photograph meets the prompt's terms (ParsedPrompt::terms): a subject counts most,
    // then the scene, then colour and time of day; `mainTerm` (the first term any photograph
    // shows) counts extra, as a subject more than all the rest. Unasked-for subjects cost a
    // little, so a scene-only match prefers an empty landscape to one with something else in it.
    [[nodiscard]] static int score(const Photo& photo, const std::vector<std::string>& terms,
                                   const std::string& mainTerm = {});
    // The best-matching photograph; among equals the seed decides. When neither a subject nor a
    // scene matches, one of the neutral photographs (the seed and colours decide) rather than a
    // confident wrong subject. Null only for an empty library.
    [[nodiscard]] const Photo* choose(const std::vector<std::string>& terms, std::uint64_t seed,
                                      bool allowPeople = true) const;

  private:
    struct Cache;
    std::vector<Photo> photos_;
    std::unique_ptr<Cache> cache_;
};

} // namespace server
