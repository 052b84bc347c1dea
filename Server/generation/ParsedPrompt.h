#pragma once

#include "Server/generation/PromptStyle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A prompt split into what the picture shows (lower-case words) and how it is treated.
struct ParsedPrompt {
    std::vector<std::string> words;
    PromptStyle style = PromptStyle::none;
    // Hash of the words in order: the same subject gives the same composition.
    std::uint64_t subjectHash = 0;

    // Finds a style phrase anywhere in the text (the app appends it; a template may embed it),
    // or a bare style word such as "watercolor" when no phrase is there.
    [[nodiscard]] static ParsedPrompt parse(std::string_view prompt);
};

[[nodiscard]] std::uint64_t fnv1a(std::string_view text, std::uint64_t seed = 0xcbf29ce484222325ULL);

} // namespace server
