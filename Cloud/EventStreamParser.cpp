/*
 * Cuts incoming bytes into lines, wherever the chunks happen to break, and gathers the lines'
 * fields until a blank line hands the finished event to the handler.
 */
#include "Cloud/EventStreamParser.h"

namespace cloud {

EventStreamParser::EventStreamParser(Handler handler, std::size_t maxEventSize)
    : handler_(std::move(handler)), maxEventSize_(maxEventSize) {}

void EventStreamParser::reset() {
    pending_.clear();
    event_.clear();
    data_.clear();
    hasData_ = false;
    skipLineFeed_ = false;
}

bool EventStreamParser::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (c == '\n') continue;
        }
        if (c == '\r' || c == '\n') {
            // Makes "\r\n" count as one line end, even when the two bytes arrive in separate
            // feed() calls.
            skipLineFeed_ = c == '\r';
            line(pending_);
            pending_.clear();
            continue;
        }
        pending_ += c;
        // The unfinished line counts too, so one endless line also hits the limit.
        if (pending_.size() + data_.size() > maxEventSize_) return false;
    }
    return true;
}

void EventStreamParser::line(std::string_view text) {
    if (text.empty()) {
        // An event without data lines is dropped, name included.
        if (hasData_) handler_(event_.empty() ? "message" : event_, data_);
        event_.clear();
        data_.clear();
        hasData_ = false;
        return;
    }
    if (text.front() == ':') return;
    auto colon = text.find(':');
    std::string_view field = text.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (field == "data") {
        // "data: a", "data:b" and a blank line deliver "a\nb".
        if (hasData_) data_ += '\n';
        data_.append(value);
        hasData_ = true;
    } else if (field == "event") {
        event_.assign(value);
    }
    // "id" and "retry" are not used: every reconnect starts from the current state.
}

} // namespace cloud
