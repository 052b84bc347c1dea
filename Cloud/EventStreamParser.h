#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cloud {

// Incremental parser of a server-sent-events stream: feed bytes as they arrive, get one call per
// complete event (its type, "message" when unnamed, and its data lines joined by newlines).
// Comment lines (heartbeats) are skipped. An event larger than the limit makes feed() answer false:
// the connection should be dropped rather than buffered without bound.
class EventStreamParser {
  public:
    using Handler = std::function<void(const std::string& event, const std::string& data)>;

    explicit EventStreamParser(Handler handler, std::size_t maxEventSize = 16 * 1024 * 1024);

    [[nodiscard]] bool feed(std::string_view bytes);
    void reset();

  private:
    void line(std::string_view text);

    Handler handler_;
    std::size_t maxEventSize_;
    std::string pending_; // the unfinished line
    std::string event_;
    std::string data_;
    bool hasData_ = false;
    bool skipLineFeed_ = false; // a "\r" ended the last line; a following "\n" belongs to it
};

} // namespace cloud
