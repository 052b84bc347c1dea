/*
 * Parses the text of a video prompt into key frames. parse cuts the text at each bar, parsePart
 * separates an optional frame number from the scene, and parse then gives unnumbered scenes a
 * frame and checks range and order. The first problem ends parsing with its reason in error.
 */
#include "Server/generation/AnimationPrompt.h"

#include <cctype>

namespace server {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Returns false every time, so a bool function can report and leave in one statement. Without an
// error pointer the reason is dropped.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// "12: scene" → frame 12; a part without a leading number and colon is a plain scene.
bool parsePart(std::string_view part, AnimationPrompt::KeyFrame& out, bool& numbered, std::string* error) {
    part = trim(part);
    auto colon = part.find(':');
    numbered = false;
    if (colon != std::string_view::npos) {
        std::string_view number = trim(part.substr(0, colon));
        // Six digits at most keep std::stoi within int. A colon after anything else belongs to the
        // scene, as in "close-up: a cat".
        bool digits = !number.empty() && number.size() <= 6;
        for (char c : number)
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (digits) {
            numbered = true;
            out.frame = std::stoi(std::string(number));
            part = trim(part.substr(colon + 1));
        }
    }
    out.scene = std::string(part);
    if (out.scene.empty()) return fail(error, "a key frame has no scene");
    return true;
}

} // namespace

std::optional<AnimationPrompt> AnimationPrompt::parse(std::string_view text, std::string* error) {
    AnimationPrompt prompt;
    if (trim(text).empty()) {
        fail(error, "the prompt is empty");
        return std::nullopt;
    }
    std::size_t start = 0;
    bool anyNumbered = false;
    // A bar at the very end leaves start equal to the size, which gives one last empty part; size
    // + 1 ends the loop.
    while (start <= text.size()) {
        std::size_t bar = text.find('|', start);
        std::string_view part =
            text.substr(start, bar == std::string_view::npos ? text.size() - start : bar - start);
        start = bar == std::string_view::npos ? text.size() + 1 : bar + 1;
        if (trim(part).empty()) continue; // "a | | b" or a trailing bar
        KeyFrame key;
        bool numbered = false;
        if (!parsePart(part, key, numbered, error)) return std::nullopt;
        anyNumbered = anyNumbered || numbered;
        if (!numbered) {
            // "a | 50: b" is accepted, since the first scene takes frame 0, but "50: a | b" is
            // refused. With no numbers the frames are 0, 30, 60 and so on, so a 35th scene would
            // land on 1020 and fail the range check.
            if (!prompt.keyFrames.empty() && anyNumbered) {
                fail(error, "a key frame has no frame number");
                return std::nullopt;
            }
            // Unnumbered scenes follow each other two seconds apart.
            key.frame = prompt.keyFrames.empty() ? 0 : prompt.keyFrames.back().frame + 30;
        }
        if (key.frame > maxFrame) {
            fail(error, "frame " + std::to_string(key.frame) + " is beyond " + std::to_string(maxFrame));
            return std::nullopt;
        }
        if (!prompt.keyFrames.empty() && key.frame <= prompt.keyFrames.back().frame) {
            fail(error, "key frames must be in ascending order");
            return std::nullopt;
        }
        prompt.keyFrames.push_back(std::move(key));
    }
    // Reached by a text of nothing but bars and spaces, which passes the first check.
    if (prompt.keyFrames.empty()) {
        fail(error, "the prompt has no scene");
        return std::nullopt;
    }
    // A first scene given from a later frame is shown from the start.
    prompt.keyFrames.front().frame = 0;
    return prompt;
}

} // namespace server
