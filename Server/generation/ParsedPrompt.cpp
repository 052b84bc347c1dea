#include "Server/generation/ParsedPrompt.h"

#include <algorithm>
#include <cctype>

namespace server {

std::uint64_t fnv1a(std::string_view text, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

struct StyleWord {
    std::string_view word;
    PromptStyle style;
};
constexpr StyleWord styleWords[] = {
    {"anime", PromptStyle::anime},
    {"gogh", PromptStyle::vanGogh},
    {"analog", PromptStyle::analog},
    {"cyberpunk", PromptStyle::cyberpunk},
    {"oil", PromptStyle::oilPainting},
    {"vintage", PromptStyle::vintage},
    {"steampunk", PromptStyle::steampunk},
    {"watercolor", PromptStyle::watercolor},
    {"apocalyptic", PromptStyle::postApocalyptic},
    {"synthwave", PromptStyle::synthwave},
    {"illustration", PromptStyle::illustration},
};

} // namespace

ParsedPrompt ParsedPrompt::parse(std::string_view prompt) {
    ParsedPrompt parsed;
    std::string text = lower(prompt);
    for (const auto& phrase : stylePhrases) {
        auto at = text.find(phrase.phrase);
        if (at != std::string::npos) {
            parsed.style = phrase.style;
            text.erase(at, phrase.phrase.size());
            break;
        }
    }
    std::string word;
    auto flush = [&] {
        if (!word.empty()) parsed.words.push_back(word);
        word.clear();
    };
    for (unsigned char c : text) {
        if (std::isalnum(c) || c >= 0x80)
            word.push_back(char(c));
        else
            flush();
    }
    flush();
    if (parsed.style == PromptStyle::none) {
        for (const auto& w : parsed.words) {
            auto it = std::find_if(std::begin(styleWords), std::end(styleWords),
                                   [&](const StyleWord& s) { return s.word == w; });
            if (it != std::end(styleWords)) {
                parsed.style = it->style;
                break;
            }
        }
    }
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const auto& w : parsed.words)
        h = fnv1a(w, fnv1a(" ", h));
    parsed.subjectHash = h;
    return parsed;
}

} // namespace server
