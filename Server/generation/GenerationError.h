#pragma once

#include <stdexcept>
#include <string>

namespace server {

// A refusal of the renderer or the image codec. `badInput` faults are the caller's (an unknown
// format, a picture too large, a truncated file); `unavailable` is an attached engine that is down,
// too slow or answers nonsense (worth trying again later); the others are ours (an encoder that
// failed).
class GenerationError : public std::runtime_error {
  public:
    enum class Kind { badInput, tooLarge, internal, unavailable };

    GenerationError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    [[nodiscard]] Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

} // namespace server
