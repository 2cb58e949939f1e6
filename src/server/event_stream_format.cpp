#include "server/event_stream_format.h"

#include "common/website.h"
#include "server/http_exchange.h"

#include <nlohmann/json.hpp>

namespace hummingtide {

const std::string& eventStreamOpening() {
    static const std::string opening = [] {
        std::string text =
            "HTTP/1.1 200 OK"
            "\r\nAccess-Control-Allow-Origin: ";
        text += kWebsiteOrigin;
        text +=
            "\r\nAccess-Control-Allow-Headers: *"
            "\r\nAccess-Control-Allow-Private-Network: true"
            "\r\nCache-Control: no-store"
            "\r\nContent-Type: text/event-stream"
            "\r\nConnection: close\r\n\r\n"
            // What a browser waits before it opens the stream again after losing it.
            "retry: 2000\n\n";
        return text;
    }();
    return opening;
}

std::string frameEvent(std::uint64_t id, const std::optional<PlaybackSnapshot>& snapshot) {
    std::string event = "id: ";
    event += std::to_string(id);
    event += "\ndata: ";
    event += compactJson(playbackObject(snapshot));
    event += "\n\n";
    return event;
}

}  // namespace hummingtide
