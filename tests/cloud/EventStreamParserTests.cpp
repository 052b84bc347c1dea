/*
 * Feeds event-stream text to the parser and collects the name and data its callback receives, to
 * check how events are split and limited.
 */
#include "Cloud/EventStreamParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using cloud::EventStreamParser;

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

TEST(EventStreamParser, SplitsEventsAcrossChunksAndLineEndings) {
    Events events;
    EventStreamParser parser([&](const std::string& e, const std::string& d) { events.emplace_back(e, d); });
    const std::string stream = ": keep-alive\n\ndata: {\"documents\":[]}\n\n"
                               "event: error\r\ndata: {\"error\":1}\r\n\r\n"
                               "data:a\ndata: b\n\ndata: x\n"; // the last event is unfinished
    // Feed one byte at a time: events may be split anywhere by the network.
    for (char c : stream)
        ASSERT_TRUE(parser.feed(std::string_view(&c, 1)));
    // The line starting with a colon yields no event, an event without a name is called "message",
    // and two data lines are joined by a newline.
    EXPECT_EQ(events,
              (Events{{"message", "{\"documents\":[]}"}, {"error", "{\"error\":1}"}, {"message", "a\nb"}}));
    // The blank line is what completes the pending event.
    ASSERT_TRUE(parser.feed("\n"));
    EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"message", "x"}));
}

TEST(EventStreamParser, RefusesAnEventOverTheLimit) {
    EventStreamParser parser([](const std::string&, const std::string&) {}, 100);
    EXPECT_TRUE(parser.feed("data: " + std::string(50, 'a') + "\n"));
    // The limit covers the unfinished event as a whole: 50 and 60 characters are each under 100,
    // but together they exceed it.
    EXPECT_FALSE(parser.feed("data: " + std::string(60, 'b')));
}

} // namespace
