#pragma once

#include "loopback_client.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide::testing {

inline constexpr std::string_view kEventStreamRequest =
    "GET /playback/events HTTP/1.1\r\nHost: 127.0.0.1:8375\r\nAccept: text/event-stream\r\n\r\n";

// One event as the stream framed it.
struct StreamEvent {
    std::uint64_t id = 0;
    std::string data;  // the text after "data: "
};

// A client of GET /playback/events over a plain socket, reading the stream as a browser would:
// the head first, then one event at a time.
class EventStreamClient {
  public:
    // Connects and sends `request`; `shrinkReceiveBuffer` makes a client that will not read.
    explicit EventStreamClient(std::uint16_t port, std::string_view request = kEventStreamRequest,
                               bool shrinkReceiveBuffer = false);

    // The answer's head and the lines before the first event ("retry: …" and its blank line);
    // nothing when they have not all come within `limit`.
    std::optional<std::string> opening(std::chrono::milliseconds limit = 5s);
    // The next event; nothing when none comes within `limit` or the stream ends.
    std::optional<StreamEvent> nextEvent(std::chrono::milliseconds limit = 5s);
    // True when the server closes the stream within `limit`; what comes before is dropped.
    bool closedWithin(std::chrono::milliseconds limit);
    // True when no event comes within `wait` (the stream may stay open or not).
    bool noEventFor(std::chrono::milliseconds wait);

    // Everything received and not yet taken as an event.
    const std::string& pending() const { return received_; }

  private:
    // Reads once more; false when the stream has ended or nothing came in time.
    bool receiveMore(std::chrono::steady_clock::time_point deadline);

    LoopbackClient client_;
    std::string received_;
    bool ended_ = false;
};

}  // namespace hummingtide::testing
