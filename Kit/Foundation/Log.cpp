#include "Kit/Foundation/Log.h"

#include <cstdio>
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

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex);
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
