#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The console log: one line per call on standard output, flushed at once so a
// watching process sees lines in order. Tests capture lines with a sink.
void log(std::string_view line);

// Stops the process for a packaging or platform fault (a missing resource, font or folder),
// naming the source that found it, e.g. fatalError("Lumo/FileManagerHelper", "...").
[[noreturn]] void fatalError(std::string_view source, std::string_view message);

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] bool contains(std::string_view text) const;
};

} // namespace kit
