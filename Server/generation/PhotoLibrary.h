#pragma once

#include "Server/generation/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace server {

// The free photographs the offline renderer starts from, each tagged by what it shows. The folder
// holds index.json (written by tools/content) and the pictures it names.
class PhotoLibrary {
  public:
    struct Photo {
        std::string id;
        std::vector<std::string> tags; // lower-case words: "lake", "sunset", "cat"
        bool people = false;           // shows a person (kept out of backgrounds for portraits)
        Bitmap picture;
    };

    // An empty library, with the reason in `error`, when the folder or its index is missing or broken.
    [[nodiscard]] static PhotoLibrary load(const std::filesystem::path& folder, std::string* error = nullptr);
    // The application's own, from "photos" under its resources; loaded once and shared.
    [[nodiscard]] static std::shared_ptr<const PhotoLibrary> builtIn();

    [[nodiscard]] bool empty() const { return photos_.empty(); }
    [[nodiscard]] const std::vector<Photo>& photos() const { return photos_; }
    // How well a photograph's tags meet the prompt's words (0: not at all).
    [[nodiscard]] static int score(const Photo& photo, const std::vector<std::string>& words);
    // The best-matching photograph; among equals, and when nothing matches, the seed decides.
    // Null only for an empty library.
    [[nodiscard]] const Photo* choose(const std::vector<std::string>& words, std::uint64_t seed,
                                      bool allowPeople = true) const;

  private:
    std::vector<Photo> photos_;
};

} // namespace server
