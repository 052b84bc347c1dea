/*
 * Lets one weakly held listener follow each prompt assignment, blank ones included.
 */
#pragma once

#include <optional>
#include <string>

namespace lumo {

class VideoGeneratorDelegate {
  public:
    virtual ~VideoGeneratorDelegate() = default;
    virtual void promptDidChange(const std::optional<std::string>& prompt) = 0;
};

} // namespace lumo
