#pragma once

#include "Cloud/ArtStyle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A prompt split into what the picture shows (lower-case words) and how it is treated.
struct ParsedPrompt {
    std::vector<std::string> words;
    // The words a photograph's tags are matched against, in the prompt's order: singular, with
    // common synonyms folded in ("Kittens" → "cat", "ocean" → "sea") and filler words dropped.
    std::vector<std::string> terms;
    // The first colour the prompt names ("purple", "golden", "neon"; empty for none) and the
    // time of day ("dawn", "sunset", "night"; empty for none): they steer the grade.
    std::string colour;
    std::string timeOfDay;
    // The style's row in the shared table; null for none.
    const cloud::ArtStyle* style = nullptr;
    // Hash of the words in order: the same subject gives the same composition.
    std::uint64_t subjectHash = 0;

    // Finds a style phrase anywhere in the text (the app appends it; a template may embed it),
    // or a bare style word such as "watercolor" when no phrase is there.
    [[nodiscard]] static ParsedPrompt parse(std::string_view prompt);

    // One lower-case word as a matching term: singular, synonyms folded; empty for filler.
    [[nodiscard]] static std::string term(std::string_view word);

    [[nodiscard]] cloud::ArtTreatment treatment() const {
        return style ? style->treatment : cloud::ArtTreatment::none;
    }
};

[[nodiscard]] std::uint64_t fnv1a(std::string_view text, std::uint64_t seed = 0xcbf29ce484222325ULL);

} // namespace server
