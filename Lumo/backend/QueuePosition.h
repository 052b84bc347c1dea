#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumo {

// How many requests of a generation callable are ahead of a new one, as the backend publishes it
// (its "queuePosition" callable). The wait screen shows that number; when the backend says nothing
// (no answer, an error, an older backend) the completion gets none and the screen falls back to its
// own range.
class QueuePosition {
  public:
    static constexpr const char* callable = "queuePosition";

    // `functionName` like "imageGenerator". The completion runs once, on the main queue.
    static void fetch(const std::string& functionName, std::function<void(std::optional<int>)> completion);
};

} // namespace lumo
