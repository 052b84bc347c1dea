/*
 * Writes lines to standard output and, while at least one LogCapture exists, also stores them in a
 * list shared by all captures. One mutex keeps lines from different threads whole.
 */
#include "Kit/Foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kit {

namespace {
std::mutex logMutex;
int captureDepth = 0;
std::vector<std::string> captured;
} // namespace

void log(std::string_view line) {
    std::lock_guard lock(logMutex);
    if (captureDepth > 0) captured.emplace_back(line);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void fatalError(std::string_view source, std::string_view message) {
    std::string line = std::string(source) + ": Fatal error: " + std::string(message);
    log(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // abort runs no destructors and need not flush streams, so both outputs are flushed
    // beforehand.
    std::abort();
}

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex);
    // Only the outermost capture clears the list; a nested one also sees lines logged before it
    // began.
    if (captureDepth++ == 0) captured.clear();
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex);
    --captureDepth;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(logMutex);
    return captured;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(logMutex);
    for (const auto& line : captured)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

} // namespace kit
