#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A video prompt: key frames "0: scene | 50: scene | ..." or one scene for the whole video.
struct AnimationPrompt {
    struct KeyFrame {
        int frame = 0;
        std::string scene;
    };
    std::vector<KeyFrame> keyFrames; // ascending frames, the first at 0

    // The largest frame number accepted; at 15 frames a second that is over a minute.
    static constexpr int maxFrame = 1000;

    // nullopt with a reason in `error` for an empty prompt, a frame number that is not a
    // number, out of range or not ascending, or a key frame without a scene.
    [[nodiscard]] static std::optional<AnimationPrompt> parse(std::string_view text,
                                                              std::string* error = nullptr);
};

} // namespace server
