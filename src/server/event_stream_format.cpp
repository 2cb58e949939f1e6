#include "server/event_stream_format.h"

#include "server/http_exchange.h"
#include "server/response_head.h"

#include <nlohmann/json.hpp>

namespace hummingtide {

const std::string& eventStreamOpening() {
    static const std::string opening =
        responseHead(HttpStatus::ok, "text/event-stream", std::nullopt) +
        // What a browser waits before it opens the stream again after losing it: long enough that
        // a helper that quits is not hammered, short enough that one restarted is found again
        // before the page has looked elsewhere.
        "retry: 2000\n\n";
    return opening;
}

std::string frameEvent(std::uint64_t id, const PlaybackReading& reading) {
    std::string event = "id: ";
    event += std::to_string(id);
    event += "\ndata: ";
    event += compactJson(playbackObject(reading));
    event += "\n\n";
    return event;
}

}  // namespace hummingtide
