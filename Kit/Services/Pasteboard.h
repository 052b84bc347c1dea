#pragma once

#include <optional>
#include <string>

namespace kit {

// The general pasteboard (copy prompt and similar).
class Pasteboard {
  public:
    virtual ~Pasteboard() = default;
    virtual void setString(const std::string& text) = 0;
    [[nodiscard]] virtual std::optional<std::string> string() const = 0;
};

} // namespace kit
