#pragma once

#include "playback/playback_reading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide {

// The bytes of GET /playback/events (a text/event-stream that stays open), free of sockets.

// The head of the answer, with the fixed cross-origin header block, the stream's content type and
// no Content-Length (the body ends when the connection does), followed by the reconnection delay
// the browser is asked to use, sent once.
const std::string& eventStreamOpening();

// A comment line: EventSource passes over it, a client reading the bytes hears that the stream
// is alive.
inline constexpr std::string_view kEventStreamKeepAlive = ":\n";

// One event: "id: <id>", then "data: " and the same compact JSON body GET /playback answers for
// `reading`, then a blank line. The JSON writer escapes
// every control character, so the data never holds a raw line break that would split the event.
std::string frameEvent(std::uint64_t id, const PlaybackReading& reading);

}  // namespace hummingtide
